#pragma once
#include <expected>
#include <string>

#include "app/running_jobs.hpp"
#include "ipc/records.hpp"
#include "ops/operation_state.hpp"

namespace ondaria {

// The checks start_operation makes before it starts anything, in their
// order; the first failure is the answer.
std::expected<void, std::string> check_operation_request(const OperationRequest& request);

// Checks the request and queues its job in `running`, reporting through a
// handle from `jobs`; the job's outcome reaches the page only through events.
std::expected<void, std::string> start_operation(JobEvents& jobs, RunningJobs& running,
                                                 const OperationRequest& request);

}  // namespace ondaria
