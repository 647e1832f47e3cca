#include <memory>

#include "ops/operation_steps.hpp"
#include "ops/source_guard.hpp"
#include "ops/write_buffer.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

namespace {
constexpr std::size_t kChunkSize = 1048576;
}

Status copy_file(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                 ProgressTotals& totals) {
  const std::string name = display_name(source);
  emit_progress(app, totals.processed_bytes, totals.total_bytes, name);

  const std::string parent = parent_path(target);
  if (!parent.empty())
    if (auto made = fs::create_folders(to_long_path(parent)); !made) return made;

  const std::string source_long = to_long_path(source);
  const std::string target_long = to_long_path(target);
  // Opening the target cuts it to zero: if a link in the destination makes it
  // the source itself, that would destroy the source.
  if (is_same_file(source_long, target_long)) return fail(plain_error(std::string(kTargetIsSource)));

  auto in = fs::open_for_reading(source_long);
  if (!in) return fail(in.error());
  auto out = fs::create_or_truncate(target_long);
  if (!out) return fail(out.error());

  // Where the system can copy between the two files itself, the bytes never
  // pass through this process; chunks, counters and events stay the same.
  bool in_system = true;
  std::unique_ptr<std::byte[]> chunk;
  WriteBuffer buffer(*out);
  for (;;) {
    std::size_t got = 0;
    if (in_system) {
      auto copied = fs::copy_in_system(*in, *out, kChunkSize);
      if (!copied) return fail(copied.error());
      // Nothing copied may also be a file that only reads (some system files
      // report no size): reading tells the real end.
      if (!*copied || **copied == 0) {
        in_system = false;
        continue;
      }
      got = **copied;
    } else {
      // A fresh chunk per file. Not zero-filled: no byte of it is used before a
      // read fills it, and clearing 1 MiB per file dominated copies of small files.
      if (!chunk) chunk = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
      auto read = in->read(std::span<std::byte>(chunk.get(), kChunkSize));
      if (!read) {
        (void)buffer.flush();  // what was read before the failure still reaches the target
        return fail(read.error());
      }
      if (*read == 0) break;
      if (auto written = buffer.write(std::span<const std::byte>(chunk.get(), *read)); !written) return written;
      got = *read;
    }
    totals.processed_bytes = saturating_add(totals.processed_bytes, got);
    emit_progress(app, totals.processed_bytes, totals.total_bytes, name);
  }
  if (auto flushed = buffer.flush(); !flushed) return flushed;
  (void)in->close();
  // A failed close may mean the data never reached the disk.
  if (auto closed = out->close(); !closed) return closed;

  if (kind == OperationKind::move)
    if (auto deleted = fs::delete_file(source_long); !deleted) return deleted;

  emit_log(app, "Procesado: " + name);
  return {};
}

}  // namespace ondaria
