#pragma once
// The command line CreateProcessW takes, built so that the C runtime's
// argument parser in the child gives back exactly the arguments we meant.
// Pure text work, so it is checked on every platform.
#include <string>
#include <vector>

namespace ondaria {

// One argument as it must be written on the command line.
std::string quote_windows_argument(const std::string& arg);

// Program name (quoted only when it holds blanks; it is parsed by simpler
// rules) followed by each quoted argument, separated by single blanks.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace ondaria
