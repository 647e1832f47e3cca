#pragma once
// How jobs are run, as whoever starts them chooses.
#include <algorithm>

#include "platform/processors.hpp"

namespace ondaria {

// The job's own thread writes small files too whenever the workers' queue
// is full (file_workers.hpp), so beside it one worker per further processor
// this process may use, at least one and up to four: on two processors the
// served small-file copy took 0.60x cp -rp with one worker and 0.71x with
// two, archives were alike with one or two; on fifteen two to four were
// best, and more only wait on the file system's own locks (bench/copy and
// bench/extract measure 0 to 8).
inline unsigned workers_for(unsigned processors) { return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 4u); }
inline unsigned default_workers() { return workers_for(usable_processors()); }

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
