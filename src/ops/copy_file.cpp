#include <memory>
#include <span>

#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "ops/source_guard.hpp"
#include "ops/write_buffer.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

namespace {
constexpr std::size_t kChunkSize = 1048576;
}

Status copy_file(Job& job, const std::string& source, const TargetPath& target) {
  const std::string name = display_name(source);
  emit_progress(job.app, job.totals.processed_bytes, job.totals.total_bytes, name);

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

  // Where the system can copy between the two files itself, the bytes never
  // pass through this process; chunks, counters and events stay the same.
  bool in_system = true;
  std::uint64_t copied_in_system = 0;
  std::unique_ptr<std::byte[]> chunk;
  WriteBuffer buffer(out);
  for (;;) {
    // Between chunks: a stop abandons the file, its unfinished copy goes with it.
    if (stop_requested()) return fail(stopped_error());
    std::size_t got = 0;
    if (in_system) {
      auto copied = fs::copy_in_system(*in, out, kChunkSize);
      if (!copied) return fail(copied.error());
      // Nothing more once all the bytes the file had are copied: its end.
      if (*copied && **copied == 0 && copied_in_system > 0 && copied_in_system >= stamp->size) break;
      // Nothing copied may also be a file that only reads (some system files
      // report no size): reading tells the real end.
      if (!*copied || **copied == 0) {
        in_system = false;
        continue;
      }
      got = **copied;
      copied_in_system += got;
    } else {
      // A fresh chunk per file. Not zero-filled: no byte of it is used before a
      // read fills it, and clearing 1 MiB per file dominated copies of small files.
      if (!chunk) chunk = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
      auto read = in->read(std::span<std::byte>(chunk.get(), kChunkSize));
      if (!read) return fail(read.error());
      if (*read == 0) break;
      if (auto written = buffer.write(std::span<const std::byte>(chunk.get(), *read)); !written) return written;
      got = *read;
    }
    job.totals.processed_bytes = saturating_add(job.totals.processed_bytes, got);
    emit_progress(job.app, job.totals.processed_bytes, job.totals.total_bytes, name);
  }
  if (auto flushed = buffer.flush(); !flushed) return flushed;
  (void)in->close();

  const bool moving = job.kind == OperationKind::move;
  if (auto committed = pending->commit(stamp->modified_ns, moving); !committed) return committed;
  ++job.totals.files_done;
  if (moving) job.removals.delete_file(source_long, *stamp, shown_path(target));

  emit_log(job.app, "Procesado: " + name);
  return {};
}

}  // namespace ondaria
