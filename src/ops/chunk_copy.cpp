#include "ops/chunk_copy.hpp"

#include "ops/job_control.hpp"
#include "ops/write_buffer.hpp"

namespace ondaria {

void count_chunk(Job& job, std::size_t n, std::string_view text) {
  job.totals.processed_bytes = saturating_add(job.totals.processed_bytes, n);
  emit_progress(job.app, job.totals.processed_bytes, job.totals.total_bytes, text, job.totals.files_done,
                job.totals.total_files, job.totals.kept_bytes, job.totals.kept_files);
}

Status copy_chunks(Job& job, const ChunkReader& read, fs::File& out, const ChunkWritten& written) {
  // One buffer for the whole job, never cleared: no byte of it is used before
  // a read fills it, and clearing 1 MiB per file dominated jobs of small files.
  if (!job.chunk) job.chunk = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
  const std::span<std::byte> chunk(job.chunk.get(), kChunkSize);
  WriteBuffer buffer(out);
  for (;;) {
    // Between chunks: a stop abandons the file, its unfinished copy goes with it.
    if (stop_requested()) return fail(stopped_error());
    auto got = read(chunk);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (auto done = buffer.write(chunk.first(*got)); !done) return done;
    if (auto told = written(*got); !told) return told;
  }
  return buffer.flush();
}

Status copy_chunks(Job& job, const ChunkReader& read, fs::File& out, std::string_view text) {
  return copy_chunks(job, read, out, [&job, text](std::size_t n) {
    count_chunk(job, n, text);
    return Status{};
  });
}

}  // namespace ondaria
