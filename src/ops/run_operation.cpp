#include "ops/run_operation.hpp"

namespace ondaria {

// Placeholder until the runner lands: reports the job as failed.
void run_operation(AppHandle app, OperationRequest request) {
  emit_log(app, "Error fatal: operacion no disponible todavia");
  emit_finished(app, false);
}

}  // namespace ondaria
