#pragma once
// Child programs: what only the POSIX side needs (the Linux drive stand-in's
// opener). POSIX only.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace ondaria {

// Starts the program with an empty standard input and waits at most `limit`
// for it to end: its standard error and exit code, or nothing when it still
// runs (it is then left running, and reaped when it ends). Standard output
// is not kept.
Result<std::optional<CapturedOutput>> run_briefly(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds limit);

}  // namespace ondaria
