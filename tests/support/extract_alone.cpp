/*
 * Sets up by hand the job the zip unpacker expects, runs the unpacker once and hands back its
 * status. The folder above the target becomes the job's target tree and the archive its source
 * tree. Progress totals are seeded before the run and copied out after it.
 */
#include "support/extract_alone.hpp"

#include "ops/extract_zip.hpp"
#include "ops/file_workers.hpp"
#include "ops/operation_plan.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::testing_support {

Status extract_alone(const AppHandle& app, const std::string& archive, const std::string& target,
                     ProgressTotals& totals, unsigned workers) {
  const std::string root = parent_path(target);
  if (auto made = fs::create_folders(to_long_path(root)); !made) return made;
  auto tree = fs::TargetTree::open(to_long_path(root));
  if (!tree) return fail(tree.error());
  Job job(app, OperationPlan::of(OperationKind::extract), {});
  job.totals.set_totals(totals.total_bytes, totals.total_files);
  job.open_target(std::move(*tree));
  auto source = fs::SourceTree::open(to_long_path(archive));
  // This return and the earlier ones leave `totals` as the caller passed it.
  if (!source) return fail(source.error());
  job.source = std::make_shared<fs::SourceTree>(std::move(*source));
  Status done;
  {
    // The pool lives for this scope alone, so `job.workers` may be used only up to the closing
    // brace.
    FileWorkers threads(workers, job.own_chunk);
    job.workers = &threads;
    done = extract_zip(job, archive, job.source->root_file(), {display_name(target)});
  }
  // Reached after a failed unpack too, so the caller still gets the counts.
  totals = job.totals.now();
  return done;
}

}  // namespace ondaria::testing_support
