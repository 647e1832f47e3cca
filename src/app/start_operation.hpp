#pragma once
#include <expected>
#include <string>

#include "ipc/events.hpp"
#include "ipc/records.hpp"

namespace ondaria {

// Checks the request and starts its job on a new detached thread; the job's
// outcome reaches the page only through events.
std::expected<void, std::string> start_operation(const AppHandle& app, const OperationRequest& request);

}  // namespace ondaria
