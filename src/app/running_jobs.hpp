#pragma once
// The jobs as the commands and the front doors see them: whether one runs or
// waits for its turn, a request that they stop, and what a front door does
// with a running job before the process ends: the job is asked to stop at its
// next check and given a few seconds for it, so that a move is never cut off
// in the middle of a file.
#include <chrono>

namespace ondaria {

inline constexpr std::chrono::milliseconds kJobStopLimit{5000};

class RunningJobs {
 public:
  // True while a job runs or waits for its turn.
  bool any() const;
  // Asks every job started so far to stop at its next check; harmless when none runs.
  void request_stop();
  // Asks every job to stop and waits up to `limit` until none runs; true when
  // none runs any more. Returns at once when none runs.
  bool stop_before_exit(std::chrono::milliseconds limit = kJobStopLimit);
};

}  // namespace ondaria
