#pragma once
// Child programs, started with separate arguments and never through a shell.
// The program is looked up the platform's way (PATH on POSIX).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace ondaria {

// Output of a child program, captured whole.
struct CapturedOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::uint32_t exit_code = 0;  // a POSIX child killed by signal N gives 128 + N
};

// Runs the program with an empty standard input, reads both output streams at
// once (a chatty child never blocks on a full pipe) and waits for its end. A
// non-zero exit code is not a failure here; the caller judges it.
Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args);

// Starts the program with our standard streams and does not wait for it; its
// end is never observed and leaves nothing behind.
Status start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace ondaria
