#pragma once
// Runs one whole job on the calling thread and keeps its events.
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "support/recording_sink.hpp"

namespace ondaria::testing_support {

RecordingApp run_job(const std::string& operation, const std::vector<std::string>& sources,
                     const std::string& destination);
// The same with every member of the request given.
RecordingApp run_job(const OperationRequest& request);

}  // namespace ondaria::testing_support
