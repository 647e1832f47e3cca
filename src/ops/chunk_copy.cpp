/*
 * Pulls chunks from a reader into a file until the reader gives 0 bytes, a step fails or a stop
 * comes; the text overload runs the same loop with a callback that counts.
 */
#include "ops/chunk_copy.hpp"

#include "ops/job_control.hpp"
#include "ops/write_buffer.hpp"

namespace ondaria {

void count_chunk(Job& job, std::size_t n, std::string_view text) {
  job.totals.add_processed(n);
  job.say_progress(text);
}

Status copy_chunks(Job& job, ChunkBuffer& buffer, const ChunkReader& read, fs::File& out,
                   const ChunkWritten& written) {
  const std::span<std::byte> chunk = buffer.get();
  WriteBuffer pending(out);
  for (;;) {
    // Between chunks: a stop abandons the file, its unfinished copy goes with it.
    if (job.stops_here()) return fail(stopped_error());
    auto got = read(chunk);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (auto done = pending.write(chunk.first(*got)); !done) return done;
    if (auto told = written(*got); !told) return told;
  }
  // The last bytes may still be buffered, though the callback has already been told of them, so
  // success rests on this result.
  return pending.flush();
}

Status copy_chunks(Job& job, ChunkBuffer& buffer, const ChunkReader& read, fs::File& out, std::string_view text) {
  return copy_chunks(job, buffer, read, out, [&job, text](std::size_t n) {
    count_chunk(job, n, text);
    return Status{};
  });
}

}  // namespace ondaria
