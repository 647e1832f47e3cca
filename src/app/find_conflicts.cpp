/*
 * Answers with a request's conflict report. The request check runs first, so a refused request
 * never reaches the target search; either failure becomes plain text.
 */
#include "app/find_conflicts.hpp"

#include "app/start_operation.hpp"
#include "ops/find_conflicts.hpp"

namespace ondaria {

std::expected<ConflictReport, std::string> find_conflicts(const OperationRequest& request) {
  if (auto checked = check_operation_request(request); !checked) return std::unexpected(checked.error());
  auto report = find_existing_targets(request);
  if (!report) return std::unexpected(report.error().text);
  return *report;
}

}  // namespace ondaria
