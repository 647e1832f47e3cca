#pragma once
// The background job behind start_operation.
#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/job_control.hpp"
#include "ops/job_seams.hpp"

namespace ondaria {

// Runs one whole job on the calling thread and reports only through events;
// always ends with exactly one operation://finished.
void run_operation(AppHandle app, OperationRequest request);
// The same with points a test acts at (see job_seams.hpp).
void run_operation_with_seams(AppHandle app, OperationRequest request, JobSeams seams);
// The same for a job admitted earlier (start_operation admits it before its
// thread starts, so a stop asked for at once reaches it).
void run_admitted_operation(AppHandle app, OperationRequest request, JobAdmission admission);

}  // namespace ondaria
