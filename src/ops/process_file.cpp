#include "ops/operation_steps.hpp"
#include "zip/extract_zip.hpp"

namespace ondaria {

Status process_file(Job& job, const std::string& source, const TargetPath& target) {
  if (job.kind == OperationKind::extract && is_zip_name(source))
    return extract_zip(job.app, source, job.tree, target, job.totals);
  return copy_file(job, source, target);
}

}  // namespace ondaria
