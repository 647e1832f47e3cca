#pragma once
// Pure rules about archive and entry names; no file system access.
#include <string>
#include <string_view>
#include <vector>

namespace ondaria {

// True when the final name's extension is "zip" in any letter case; nothing
// in the file is looked at.
bool is_zip_name(std::string_view path);

// Whether one folder can hold a name as written (see holds_as_plain_name).
using PlainNameRule = bool (*)(std::string_view name);

// True when the entry name, read as a Windows path, stays inside the folder it
// is unpacked into (no NUL, no drive/share/device prefix, no leading separator,
// no ".." that climbs above the start) and `plain_name` accepts each of its
// parts other than "." and "..".
bool safe_entry_path(std::string_view name, PlainNameRule plain_name);
// The same with this system's names: on Windows a device name, a trailing dot
// or space, or ":" (which would write a stream of another file) is refused too.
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
