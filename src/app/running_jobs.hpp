#pragma once
// The jobs of one server as its commands and front doors see them: whether
// one runs or waits for its turn, a request that they stop, and what a front
// door does with a running job before the process ends: the job is asked to
// stop at its next check and given a few seconds for it, so that a move is
// never cut off in the middle of a file.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/job_options.hpp"
#include "ops/job_pause.hpp"
#include "platform/error.hpp"

namespace ondaria {

inline constexpr std::chrono::milliseconds kJobStopLimit{5000};

class RunningJobs {
 public:
  // Runs one job to its end on the calling thread; `stop` is its stop
  // request, `pause` its pause.
  using JobRunner =
      std::function<void(AppHandle, OperationRequest, std::stop_token stop, std::shared_ptr<JobPause> pause)>;

  // Empty `run`: the real job runner, with `options`. Tests put a stand-in there.
  explicit RunningJobs(JobRunner run = {}, JobOptions options = {});

  // Queues a job with a stop source and a pause of its own. Queued jobs run one after
  // another, in the order they came, on one thread of their own that lasts
  // while the queue holds any: a flood of starts costs a queue entry each,
  // not a thread each. A stop asked for as soon as this returned reaches the
  // job even while it waits.
  Status queue(AppHandle app, OperationRequest request);

  // True while a job runs or waits for its turn.
  bool any() const;
  // Asks every job queued so far to stop at its next check; harmless when none runs.
  void request_stop();
  // Pauses, or resumes, every job queued so far: a job that waited while
  // the user paused does not start behind their back, and starts once
  // resumed. A job queued later starts unpaused. Harmless when none runs.
  void pause();
  void resume();
  // True while a job runs or waits and the pause asked of it holds.
  bool paused() const;
  // Waits up to `limit` until no job runs or waits; true when none does.
  bool wait_until_idle(std::chrono::milliseconds limit);
  // Asks every job to stop and waits up to `limit` until none runs; true when
  // none runs any more. Returns at once when none runs.
  bool stop_before_exit(std::chrono::milliseconds limit = kJobStopLimit);

 private:
  struct Queue;
  // Shared with the job thread, which may outlive this object the way a
  // detached job always could.
  std::shared_ptr<Queue> queue_;
};

}  // namespace ondaria
