#pragma once
// How jobs are run, as whoever starts them chooses.
#include <algorithm>

#include "platform/processors.hpp"

namespace ondaria {

// One worker per processor this process may use, up to four: on two the
// small-file and archive benches were fastest with two, on fifteen with two
// to four, and more only wait on the file system's own locks (bench/copy and
// bench/extract measure 0 to 8).
inline unsigned default_workers() { return std::clamp(usable_processors(), 1u, 4u); }

// On two processors 20,000 small files verified took 2.0 s with 4 workers,
// 1.4 s with 16 and 1.3 s with 32 (bench/copy, part "verify").
inline constexpr unsigned kVerifyingWorkers = 16;

struct JobOptions {
  // Threads that write a job's files and archive entries beside the job's
  // own thread, which walks its sources in order; 0 writes every file on the
  // job's own thread.
  unsigned workers = default_workers();
  // The same for a job that reads back what it writes: its files then wait
  // on the disk, not on the processors, so more are in flight.
  unsigned verifying_workers = kVerifyingWorkers;
};

}  // namespace ondaria
