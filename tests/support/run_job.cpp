#include "support/run_job.hpp"

#include "ops/run_operation.hpp"

namespace ondaria::testing_support {

RecordingApp run_job(const std::string& operation, const std::vector<std::string>& sources,
                     const std::string& destination) {
  RecordingApp app;
  run_operation(app.handle, OperationRequest{operation, sources, destination});
  return app;
}

RecordingApp run_job(const OperationRequest& request) {
  RecordingApp app;
  run_operation(app.handle, request);
  return app;
}

}  // namespace ondaria::testing_support
