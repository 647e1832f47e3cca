#pragma once
// The jobs that write nowhere: "delete" removes its sources for good, "scan"
// finds the paths below its folders too long for Windows. Both take no
// destination; the runner hands them the request once its plan is known.
#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/operation_plan.hpp"
#include "ops/run_operation.hpp"

namespace ondaria {

inline constexpr std::string_view kRemovingText = "Eliminando: ";
inline constexpr std::string_view kRemovedLine = "Eliminado: ";

// Each source is removed as it stands: a folder after its content, a link
// as a link (what it points to is never touched, also when a link takes a
// folder's place meanwhile), read-only entries too. An entry that cannot go
// (a file in use) is said on the spot and the rest goes on; a root, the
// user's home folder, the program's folder and any folder above those two
// are refused whole. A stop ends it between two entries.
void run_delete(const AppHandle& app, const OperationRequest& request, const JobControls& controls,
                const OperationPlan& plan);

void run_scan(const AppHandle& app, const OperationRequest& request, const JobControls& controls,
              const OperationPlan& plan);

}  // namespace ondaria
