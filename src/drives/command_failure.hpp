#pragma once
#include <string>

#include "platform/process.hpp"

namespace ondaria {

// "summary" alone, or "summary: detail" where the detail is the child's
// standard error, else its standard output (decoded, trimmed).
std::string command_failure_message(const std::string& summary, const CapturedOutput& output);

}  // namespace ondaria
