/*
 * Routes one file by job kind and name: only a zip name under extract is unpacked, so other files
 * are copied.
 */
#include "ops/operation_steps.hpp"
#include "ops/extract_zip.hpp"
#include "zip/zip_name_rules.hpp"

namespace ondaria {

Status process_file(Job& job, const std::string& source, const TargetPath& target) {
  if (job.kind == OperationKind::extract && is_zip_name(source))
    return extract_zip(job, source, target);
  return copy_file(job, source, target);
}

}  // namespace ondaria
