#pragma once
// Runs one whole job on the calling thread and keeps its events.
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/job_options.hpp"
#include "ops/job_seams.hpp"
#include "support/recording_sink.hpp"

namespace ondaria::testing_support {

RecordingApp run_job(const std::string& operation, const std::vector<std::string>& sources,
                     const std::string& destination);
// The same with every member of the request given.
RecordingApp run_job(const OperationRequest& request);
// The same with the moments a test acts at installed.
RecordingApp run_job(const OperationRequest& request, JobSeams seams);
// The same with every file written on the job's own thread, for what only
// then comes in one order (lines of different files).
RecordingApp run_job_on_one_thread(const OperationRequest& request);

// The lines a job said about failures, in order.
std::vector<std::string> error_lines(const RecordingApp& job);

}  // namespace ondaria::testing_support
