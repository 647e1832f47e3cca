#pragma once
// The Windows path rules as pure text functions: the working directory is a
// parameter, so every host can test them. long_path_win32.cpp binds them to
// the process.
#include <string>
#include <string_view>

namespace ondaria::windows_rules {

// A prefix (drive "C:", share "\\server\share", extended "\\?\..." or device
// "\\.\...") followed by a root separator; share, extended and device prefixes
// carry their root with them.
bool is_absolute(std::string_view path);

// `path` made absolute against `cwd` by the joining rules: plain relative
// names go after cwd and one backslash, "\x" keeps only cwd's prefix, a name
// with its own prefix replaces cwd. Nothing is normalised.
std::string absolute_path(std::string_view path, std::string_view cwd);

// The extended-length form ("\\?\", "\\?\UNC\"); `cwd` is "." when the real
// one cannot be read.
std::string to_long_path(std::string_view path, std::string_view cwd);

// The plain form for messages: "\\?\UNC\" becomes "\\", "\\?\" is dropped.
std::string display_path(std::string_view path);

// The final name; the display_path text when there is none (a root, "..").
std::string display_name(std::string_view path);

// The path without its final "." names ("C:\a\." and "C:\a\.\" give
// "C:\a", "C:\." gives "C:\"); the extended form, where "." is a name as
// written, and any other path unchanged.
std::string without_final_dots(std::string_view path);

// Equal after dropping trailing separators and folding ASCII letters only.
bool same_path(std::string_view a, std::string_view b);

// One name with its ASCII letters folded, as same_path compares them.
std::string name_key(std::string_view name);

// True when the ordinary path of `name` opens a device: CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 and their superscript-digit forms, CONIN$, CONOUT$, in
// any letter case, with or without an extension.
bool names_a_device(std::string_view name);

// True when Windows holds `name` as one plain entry of a folder, reached by
// its ordinary path: not a device's name, no trailing dot or space, none of
// < > : " | ? * \ / or the control characters. Empty, "." and ".." are not
// names either. Other names can only be made through the extended form,
// and then no ordinary program opens or deletes them.
bool holds_as_plain_name(std::string_view name);

// The folder holding the final name ("C:\a\b" gives "C:\a", "C:\a" gives "C:\");
// empty when there is none (a root, a bare name).
std::string parent_path(std::string_view path);

// folder + "\" + name; no backslash added when folder already ends in a separator.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace ondaria::windows_rules
