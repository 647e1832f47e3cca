#include "ops/operation_steps.hpp"
#include "ops/extract_zip.hpp"
#include "zip/zip_name_rules.hpp"

namespace ondaria {

Result<FileOutcome> process_file(Job& job, const std::string& source, const fs::SourceFile& file,
                                 const TargetPath& target) {
  if (job.kind == OperationKind::extract && is_zip_name(source)) {
    if (auto done = extract_zip(job, source, file, target); !done) return fail(done.error());
    return FileOutcome::written;
  }
  return copy_file(job, source, file, target);
}

}  // namespace ondaria
