#pragma once
// A stand-in job for page benchmarks: the events a copy of many small files
// sends (three progress events and one log line a file, then the summary and
// the end), through the real senders, at a set pace, with no file touched.
#include <cstdint>
#include <functional>

#include "ipc/events.hpp"

namespace ondaria {

struct SyntheticJob {
  std::uint64_t files = 0;
  // 0 sends as fast as the senders take them.
  std::uint64_t files_per_second = 0;
};

// Starts the job on a thread of its own and returns at once; `finished` gets
// the wall-clock time (ms since the epoch) just after the last event went out.
void start_synthetic_job(const AppHandle& app, SyntheticJob job, std::function<void(std::int64_t)> finished);

}  // namespace ondaria
