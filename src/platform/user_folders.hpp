#pragma once
// The folders of this user and of this program that a deletion must never
// take: the user's home folder (HOME; on Windows the profile folder) and
// the folder the program runs from. Paths in the system's form; none when
// the system does not say. Implemented by user_folders_posix.cpp / _win32.cpp.
#include <optional>
#include <string>

namespace ondaria::fs {

std::optional<std::string> home_folder();
std::optional<std::string> program_folder();

}  // namespace ondaria::fs
