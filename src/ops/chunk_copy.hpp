#pragma once
// The one chunked copy of a job, for files and archive entries alike: up to
// 1 MiB read at a time into the writing thread's chunk buffer, written through the
// 8 KiB write buffer, counted, and one progress event per chunk. A stop
// request is answered between chunks.
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "ops/job.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

inline constexpr std::size_t kChunkSize = 1048576;

// Counts `n` bytes just written under `text` and says so.
void count_chunk(Job& job, std::size_t n, std::string_view text);

// Up to buffer.size() bytes; 0 at the end.
using ChunkReader = std::function<Result<std::size_t>(std::span<std::byte>)>;
// Told the size of each chunk once it is written; an error ends the copy.
using ChunkWritten = std::function<Status(std::size_t)>;

// Copies everything `read` gives into `out`, then flushes what is buffered.
Status copy_chunks(Job& job, ChunkBuffer& buffer, const ChunkReader& read, fs::File& out,
                   const ChunkWritten& written);
// The same, each chunk counted and said under `text`.
Status copy_chunks(Job& job, ChunkBuffer& buffer, const ChunkReader& read, fs::File& out, std::string_view text);

}  // namespace ondaria
