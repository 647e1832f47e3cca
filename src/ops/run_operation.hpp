#pragma once
// The background job behind start_operation.
#include <memory>
#include <stop_token>

#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/job_control.hpp"
#include "ops/job_options.hpp"
#include "ops/job_pause.hpp"
#include "ops/job_seams.hpp"

namespace ondaria {

// What the starter of a job hands it besides the request.
struct JobControls {
  std::stop_token stop{};  // a stop requested here reaches every thread of the job within one chunk
  JobOptions options{};
  JobSeams seams{};
  std::shared_ptr<JobPause> pause{};  // held between chunks while paused; none: never paused
};

// Runs one whole job on the calling thread (its files on the workers the
// options ask for) and reports only through events; always ends with
// exactly one operation://finished.
void run_operation(AppHandle app, OperationRequest request, const JobControls& controls);
// The same with nothing to stop it and the default options.
void run_operation(AppHandle app, OperationRequest request);

}  // namespace ondaria
