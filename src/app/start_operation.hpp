#pragma once
#include <expected>
#include <string>

#include "ipc/records.hpp"
#include "ops/operation_state.hpp"

namespace ondaria {

// The checks start_operation makes before it starts anything, in their
// order; the first failure is the answer.
std::expected<void, std::string> check_operation_request(const OperationRequest& request);

// Checks the request and starts its job on a new detached thread, reporting
// through a handle from `jobs`; the job's outcome reaches the page only
// through events.
std::expected<void, std::string> start_operation(JobEvents& jobs, const OperationRequest& request);

}  // namespace ondaria
