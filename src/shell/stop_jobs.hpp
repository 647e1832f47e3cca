#pragma once
// What a front door does with a running job before the process ends: the job
// is asked to stop at its next check and given a few seconds for it, so that a
// move is never cut off in the middle of a file.
#include <chrono>

namespace ondaria {

inline constexpr std::chrono::milliseconds kJobStopLimit{5000};

// Asks every job to stop and waits up to `limit` until none runs; true when
// none runs any more. Returns at once when none runs.
bool stop_jobs_before_exit(std::chrono::milliseconds limit = kJobStopLimit);

}  // namespace ondaria
