#include "platform/read_back.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ondaria::fs {

// Reads through the writer's own descriptor, at offsets of its own: the
// cached pages are dropped once the data is on disk, so these reads go to it.
class ReadBack::Impl {
 public:
  explicit Impl(int fd) : fd_(fd) {}
  Result<std::size_t> read(std::span<std::byte> buffer) {
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(at_));
      if (got >= 0) {
        at_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) return fail(last_os_error());
    }
  }

 private:
  int fd_;
  std::uint64_t at_ = 0;
};

ReadBack::ReadBack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;
Result<std::size_t> ReadBack::read(std::span<std::byte> buffer) { return impl_->read(buffer); }

Result<ReadBack> read_back(File& written) {
  const int fd = static_cast<int>(written.native_handle());
  if (::fdatasync(fd) != 0) return fail(last_os_error());
  // Only clean pages are dropped, hence the flush first. A file system that
  // ignores the advice is read from its cache: the closest it allows.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return ReadBack(std::make_unique<ReadBack::Impl>(fd));
}

}  // namespace ondaria::fs
