#pragma once
// Runs one whole job on the calling thread and keeps its events.
#include <string>
#include <vector>

#include "support/recording_sink.hpp"

namespace ondaria::testing_support {

RecordingApp run_job(const std::string& operation, const std::vector<std::string>& sources,
                     const std::string& destination);

}  // namespace ondaria::testing_support
