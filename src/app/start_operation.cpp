#include "app/start_operation.hpp"

#include "ops/operation_plan.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {

std::expected<void, std::string> check_operation_request(const OperationRequest& request) {
  if (request.sources.empty()) return std::unexpected("No hay origenes para procesar.");
  // Only a job that writes somewhere needs a destination; an unknown
  // operation is still told of its missing destination first.
  const OperationPlan* plan = OperationPlan::named(request.operation);
  if (trim_unicode_white_space(request.destination).empty() && (!plan || plan->uses_destination()))
    return std::unexpected("No se ha definido un destino.");
  if (!plan)
    return std::unexpected("Operacion no soportada: " + request.operation);
  return {};
}

std::expected<void, std::string> start_operation(JobEvents& jobs, RunningJobs& running,
                                                 const OperationRequest& request) {
  if (auto checked = check_operation_request(request); !checked) return checked;
  // The job owns its own copies; nothing ties it to the caller any more.
  // Begun only once the request passed: a refused one is no job.
  if (auto queued = running.queue(jobs.begin_job(request.operation, request.destination), request); !queued)
    return std::unexpected(queued.error().text);
  return {};
}

}  // namespace ondaria
