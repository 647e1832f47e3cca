#pragma once
// Pure rules about archive and entry names; no file system access.
#include <string>
#include <string_view>
#include <vector>

namespace ondaria {

// True when the final name's extension is "zip" in any letter case; nothing
// in the file is looked at.
bool is_zip_name(std::string_view path);

// True when the entry name, read as a Windows path, stays inside the folder it
// is unpacked into: no NUL, no drive/share/device prefix, no leading separator,
// and no ".." that climbs above the start.
bool safe_entry_path(std::string_view name);

// An entry whose name ends with "/" or "\" stands for a folder.
bool is_folder_entry(std::string_view name);

// The name split at every "/" and "\" (both are separators inside an archive on
// every system); empty pieces are kept so a joined path keeps its shape.
std::vector<std::string> entry_name_parts(std::string_view name);

// The path without the extension of its final name ("D:\Salida\Fotos.ZIP" ->
// "D:\Salida\Fotos"); a final name that only begins with a dot is unchanged.
std::string without_extension(std::string_view path);

// The entry's path as the user reads it: every "/" shown as "\".
std::string entry_progress_text(std::string_view name);

}  // namespace ondaria
