#pragma once
// An 8 KiB write buffer in front of one output file. Chunks that fit its free
// space are gathered; a larger chunk flushes the buffer and goes to the file
// directly. What is buffered is written out even when the caller gives up
// after a failure, so a partly written file holds everything received.
#include <array>
#include <cstddef>
#include <span>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

class BufferedWriter {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit BufferedWriter(fs::File file) : file_(std::move(file)) {}
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;
  ~BufferedWriter();

  Status write(std::span<const std::byte> bytes);
  Status flush();
  // Flushes, then closes the file; the first failure is returned.
  Status close();

 private:
  fs::File file_;
  std::array<std::byte, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace ondaria
