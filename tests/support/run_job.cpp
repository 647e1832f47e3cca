/*
 * Runs an operation against a fresh recording sink and returns that sink with its handle, so a
 * test can inspect the events afterwards. The overloads differ only in how the request is given
 * and which job controls go with it.
 */
#include "support/run_job.hpp"

#include <utility>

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

RecordingApp run_job_on_one_thread(const OperationRequest& request) {
  RecordingApp app;
  // Both counts must be zero, as verifying has its own worker setting beside the writing one.
  run_operation(app.handle, request, JobControls{{}, JobOptions{.workers = 0, .verifying_workers = 0}, {}});
  return app;
}

RecordingApp run_job(const OperationRequest& request, JobSeams seams) {
  RecordingApp app;
  run_operation(app.handle, request, JobControls{{}, {}, std::move(seams)});
  return app;
}

std::vector<std::string> error_lines(const RecordingApp& job) {
  std::vector<std::string> errors;
  // Only the start of the line counts, and case matters: "Error: x" is kept, "error: x" is not.
  for (const auto& line : job.sink->logs())
    if (line.starts_with("Error")) errors.push_back(line);
  return errors;
}

}  // namespace ondaria::testing_support
