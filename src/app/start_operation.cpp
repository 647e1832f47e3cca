#include "app/start_operation.hpp"

#include <system_error>
#include <thread>

#include "ops/run_operation.hpp"
#include "platform/thread_priority.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {

std::expected<void, std::string> check_operation_request(const OperationRequest& request) {
  if (request.sources.empty()) return std::unexpected("No hay origenes para procesar.");
  if (trim_unicode_white_space(request.destination).empty())
    return std::unexpected("No se ha definido un destino.");
  if (request.operation != "copy" && request.operation != "move" && request.operation != "extract")
    return std::unexpected("Operacion no soportada: " + request.operation);
  return {};
}

std::expected<void, std::string> start_operation(JobEvents& jobs, const OperationRequest& request) {
  if (auto checked = check_operation_request(request); !checked) return checked;
  try {
    // The job owns its own copies; nothing ties it to the caller any more.
    // Begun only once the request passed: a refused one is no job.
    // Admitted here, on the caller's thread: a stop asked for as soon as this
    // answers reaches the job even before its thread runs.
    std::thread([app = jobs.begin_job(request.operation), request, admission = JobAdmission()]() mutable {
      yield_processor_to_the_window();
      run_admitted_operation(std::move(app), request, std::move(admission));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("No se pudo iniciar el trabajo: ") + e.what());
  }
  return {};
}

}  // namespace ondaria
