#pragma once
// The POSIX path rules as pure text functions (the working directory is a
// parameter); long_path_posix.cpp binds them to the process. On POSIX the
// long form is the absolute path itself and "\" is an ordinary character.
#include <string>
#include <string_view>

namespace ondaria::posix_rules {

bool is_absolute(std::string_view path);
// cwd + "/" + path for a relative path; nothing is normalised.
std::string absolute_path(std::string_view path, std::string_view cwd);
// Same as absolute_path: every layer below takes absolute paths as they are.
std::string to_long_path(std::string_view path, std::string_view cwd);
std::string display_path(std::string_view path);
// The final name ("/a/b/" gives "b"); the path itself when there is none ("/", "..").
std::string display_name(std::string_view path);
// The path without its final "." names ("/a/." and "/a/./" give "/a", "/."
// gives "/"); any other path unchanged.
std::string without_final_dots(std::string_view path);
// Equal after dropping trailing "/", byte for byte.
bool same_path(std::string_view a, std::string_view b);
// True when `name` can be one entry of a folder: neither empty, "." nor "..",
// with no "/" or NUL. Everything else is an ordinary name here.
bool holds_as_plain_name(std::string_view name);
// The folder holding the final name ("/a/b" gives "/a", "/a" gives "/"); empty for "/" or a bare name.
std::string parent_path(std::string_view path);
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace ondaria::posix_rules
