#include "zip/buffered_writer.hpp"

#include <cstring>

namespace ondaria {

BufferedWriter::~BufferedWriter() {
  // Reached without close() only after a failure: keep what was received.
  if (file_.is_open()) (void)flush();
}

Status BufferedWriter::write(std::span<const std::byte> bytes) {
  if (bytes.size() < kBufferSize - used_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
  }
  if (auto flushed = flush(); !flushed) return flushed;
  return file_.write(bytes);
}

Status BufferedWriter::flush() {
  if (used_ == 0) return {};
  const std::size_t n = used_;
  used_ = 0;  // a failed flush is not retried: the file is already damaged
  return file_.write(std::span<const std::byte>(buffer_.data(), n));
}

Status BufferedWriter::close() {
  auto flushed = flush();
  auto closed = file_.close();
  if (!flushed) return flushed;
  return closed;
}

}  // namespace ondaria
