#pragma once
// The background job behind start_operation.
#include "ipc/events.hpp"
#include "ipc/records.hpp"

namespace ondaria {

// Runs one whole job on the calling thread and reports only through events;
// always ends with exactly one operation://finished.
void run_operation(AppHandle app, OperationRequest request);

}  // namespace ondaria
