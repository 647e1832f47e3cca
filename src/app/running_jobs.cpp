#include "app/running_jobs.hpp"

#include "ops/job_control.hpp"

namespace ondaria {

bool RunningJobs::any() const { return job_running(); }

void RunningJobs::request_stop() { ondaria::request_stop(); }

bool RunningJobs::stop_before_exit(std::chrono::milliseconds limit) {
  ondaria::request_stop();
  return wait_for_no_job(limit);
}

}  // namespace ondaria
