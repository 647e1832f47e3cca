/*
 * Gives both ways of handling a file one result type: extract_zip's success becomes `written`,
 * while copy_file's outcome, reached with the job's own buffer, passes through unchanged.
 */
#include "ops/extract_zip.hpp"
#include "ops/operation_steps.hpp"

namespace ondaria {

Result<FileOutcome> process_file(Job& job, const std::string& source, const fs::SourceFile& file,
                                 const TargetPath& target) {
  if (job.plan.unpacks(source)) {
    if (auto done = extract_zip(job, source, file, target); !done) return fail(done.error());
    return FileOutcome::written;
  }
  return copy_file(job, job.own_chunk, source, file, target);
}

}  // namespace ondaria
