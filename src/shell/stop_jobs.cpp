/*
 * Asks first, then waits: waiting alone would leave a long job running until the limit.
 */
#include "shell/stop_jobs.hpp"

#include "ops/job_control.hpp"

namespace ondaria {

bool stop_jobs_before_exit(std::chrono::milliseconds limit) {
  request_stop();
  return wait_for_no_job(limit);
}

}  // namespace ondaria
