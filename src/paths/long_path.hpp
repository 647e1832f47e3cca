#pragma once
// Path names as the file operations use them. Every name handed to the system
// goes through to_long_path; every name shown to the user through
// display_path / display_name. The native rules are chosen by the build
// (Windows: extended-length names; POSIX: absolute paths unchanged).
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace ondaria {

Result<std::string> absolute_path(const std::string& path);
// A source as a job takes it: absolute, and without final "." names, so
// "Fotos/." is read, named, compared and removed as the folder "Fotos" its
// display name already shows.
Result<std::string> absolute_source(const std::string& path);
std::string to_long_path(const std::string& path);
std::string display_path(const std::string& path);
std::string display_name(const std::string& path);
bool same_path(std::string_view a, std::string_view b);
// One name as the system tells names apart: two names with one key reach one
// entry of a folder (Windows folds ASCII letter case, as same_path does).
std::string name_key(std::string_view name);
// True when the system holds `name` as one entry of a folder that every
// program reaches by its ordinary path. Windows refuses device names, a
// trailing dot or space and a few characters; on POSIX only "/" and NUL.
bool holds_as_plain_name(std::string_view name);
// True when the system's ordinary path of `name` opens a device (Windows:
// "NUL", "con.txt", ...); never on POSIX.
bool names_a_device(std::string_view name);
// Asks the system for the attributes of the path as given (links followed).
bool path_exists(const std::string& path);
// The folder that holds the final name; empty when there is none.
std::string parent_path(const std::string& path);
// folder + separator + name, no separator added when folder already ends in one.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace ondaria
