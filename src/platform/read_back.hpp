#pragma once
// Reading a file just written back from the storage it went to, not from the
// system's cache where the system lets us, so a check of what was written
// sees what a later reader will. Implemented by read_back_posix.cpp /
// read_back_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria::fs {

// The buffer a read back is given must start at this alignment and be a
// whole number of it long: uncached reads (Windows) take whole sectors.
inline constexpr std::size_t kReadBackAlignment = 4096;

// The written file from its start. Holes read as zeros.
class ReadBack {
 public:
  class Impl;
  explicit ReadBack(std::unique_ptr<Impl> impl);
  ReadBack(ReadBack&&) noexcept;
  ReadBack& operator=(ReadBack&&) noexcept;
  ~ReadBack();

  // Up to buffer.size() bytes, in order from the start; 0 at the end.
  Result<std::size_t> read(std::span<std::byte> buffer);

 private:
  std::unique_ptr<Impl> impl_;
};

// Writes `written`'s data (still open, its position anywhere) out to its
// storage and waits for it, has the system forget its cached pages, and
// opens it for reading back. Its data reaches the storage, not necessarily
// durably (flush_written does that). `written` stays open and is not moved.
Result<ReadBack> read_back(File& written);

// A file read back while it is still being written, one window after
// another, so that its reading back overlaps its writing. `offset` is a
// multiple of kReadBackAlignment.
//
// Starts writing the window to storage without waiting for it, so that the
// window's own read back (and the flush at the end) has little left to wait
// for. Safe while another thread writes later windows.
Status start_writeback(File& written, std::uint64_t offset, std::uint64_t length);
// Waits until the window is on storage, has the system forget its cached
// pages, and opens the window alone for reading back: reads end at its end.
// Safe while another thread writes later windows through `written`.
Result<ReadBack> read_back_window(File& written, std::uint64_t offset, std::uint64_t length);
// Flushes `written`, data and length, to stable storage.
Status flush_written(File& written);

}  // namespace ondaria::fs
