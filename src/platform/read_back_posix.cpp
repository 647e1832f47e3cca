#include "platform/read_back.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace ondaria::fs {

// Reads through the writer's own descriptor, at offsets of its own: the
// cached pages are dropped once the data is on disk, so these reads go to it.
class ReadBack::Impl {
 public:
  Impl(int fd, std::uint64_t from, std::uint64_t end) : fd_(fd), at_(from), end_(end) {}
  Result<std::size_t> read(std::span<std::byte> buffer) {
    if (at_ >= end_) return 0;
    const std::size_t wanted = end_ - at_ < buffer.size() ? static_cast<std::size_t>(end_ - at_) : buffer.size();
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer.data(), wanted, static_cast<off_t>(at_));
      if (got >= 0) {
        at_ += static_cast<std::uint64_t>(got);
        if (got == 0) end_ = at_;  // shorter than it was written: the comparison tells
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) return fail(last_os_error());
    }
  }

 private:
  int fd_;
  std::uint64_t at_;
  std::uint64_t end_;
};

ReadBack::ReadBack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;
Result<std::size_t> ReadBack::read(std::span<std::byte> buffer) { return impl_->read(buffer); }

namespace {

int descriptor_of(File& file) { return static_cast<int>(file.native_handle()); }

// Whether the file's system has no writing out of a range of its own.
bool no_range_sync(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ESPIPE; }

// Writes the range out and waits for it, data only: what a read from the
// storage needs, without the journal's commit and the device's flush that
// fdatasync adds, which made up most of a small verified file's time. A
// file system without it is flushed whole.
Status write_out(int fd, std::uint64_t offset, std::uint64_t length) {
  if (::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
    return {};
  if (errno != EINTR && !no_range_sync(errno)) return fail(last_os_error());
  if (::fdatasync(fd) != 0) return fail(last_os_error());
  return {};
}

}  // namespace

Result<ReadBack> read_back(File& written) {
  const int fd = descriptor_of(written);
  if (auto out = write_out(fd, 0, 0); !out) return fail(out.error());  // 0: to its end
  // Only clean pages are dropped, hence the writing out first. A file
  // system that ignores the advice is read from its cache: the closest it
  // allows.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return ReadBack(std::make_unique<ReadBack::Impl>(fd, 0, std::numeric_limits<std::uint64_t>::max()));
}

Status start_writeback(File& written, std::uint64_t offset, std::uint64_t length) {
  // Only a head start: where the system has none, the window's read back waits.
  if (::sync_file_range(descriptor_of(written), static_cast<off_t>(offset), static_cast<off_t>(length),
                        SYNC_FILE_RANGE_WRITE) != 0 &&
      errno != EINTR && !no_range_sync(errno))
    return fail(last_os_error());
  return {};
}

Result<ReadBack> read_back_window(File& written, std::uint64_t offset, std::uint64_t length) {
  const int fd = descriptor_of(written);
  // The window's pages written out and waited for, so that they are clean
  // and can be dropped.
  if (auto out = write_out(fd, offset, length); !out) return fail(out.error());
  (void)::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  return ReadBack(std::make_unique<ReadBack::Impl>(fd, offset, offset + length));
}

Status flush_written(File& written) {
  if (::fdatasync(descriptor_of(written)) != 0) return fail(last_os_error());
  return {};
}

}  // namespace ondaria::fs
