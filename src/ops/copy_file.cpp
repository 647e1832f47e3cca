#include <memory>
#include <span>

#include "ops/file_data_copy.hpp"
#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

Status copy_file(Job& job, const std::string& source, const TargetPath& target) {
  const std::string name = display_name(source);
  emit_progress(job.app, job.totals.processed_bytes, job.totals.total_bytes, name, job.totals.files_done);

  const std::string source_long = to_long_path(source);
  auto in = fs::open_for_reading(source_long);
  if (!in) return fail(in.error());
  auto stamp = fs::stamp_of(*in);
  if (!stamp) return fail(stamp.error());

  const fs::TargetParts folder = std::span(target).first(target.size() - 1);
  auto pending = job.tree.begin_file(folder, target.back(), stamp->mode);
  if (!pending) return fail(pending.error());
  // Putting the copy in place would replace the source itself.
  if (pending->replaces() == stamp->identity) return fail(plain_error(std::string(kTargetIsSource)));
  fs::File& out = pending->file();

  if (auto copied = copy_file_data(job, *in, out, stamp->size, name); !copied) return copied;
  (void)in->close();

  const bool moving = job.kind == OperationKind::move;
  if (auto committed = pending->commit(stamp->modified_ns, moving); !committed) return committed;
  ++job.totals.files_done;
  if (moving) job.removals.delete_file(source_long, *stamp, shown_path(target));

  emit_log(job.app, "Procesado: " + name, LogKind::item);
  return {};
}

}  // namespace ondaria
