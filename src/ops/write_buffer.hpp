#pragma once
// The 8 KiB buffer in front of a target file: small chunks gather in it, a
// chunk that does not fit flushes it and goes to the file directly.
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/fs.hpp"

namespace ondaria {

class WriteBuffer {
 public:
  static constexpr std::size_t kCapacity = 8192;

  explicit WriteBuffer(fs::File& file) : file_(file) {}

  Status write(std::span<const std::byte> chunk) {
    if (chunk.size() < kCapacity - used_) {
      std::memcpy(buffer_.data() + used_, chunk.data(), chunk.size());
      used_ += chunk.size();
      return {};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    return file_.write(chunk);
  }

  Status flush() {
    if (used_ == 0) return {};
    const std::size_t n = used_;
    used_ = 0;  // a failed flush is not retried: the bytes are reported lost with its error
    return file_.write(std::span<const std::byte>(buffer_.data(), n));
  }

 private:
  fs::File& file_;
  std::array<std::byte, kCapacity> buffer_;
  std::size_t used_ = 0;
};

}  // namespace ondaria
