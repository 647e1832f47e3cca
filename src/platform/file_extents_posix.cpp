// Holes on POSIX: lseek's SEEK_DATA / SEEK_HOLE say where data lies; writing
// past the end of a file and ftruncate leave holes by themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_extents.hpp"

namespace ondaria::fs {
namespace {

int fd_of(File& file) { return static_cast<int>(file.native_handle()); }

}  // namespace

Result<bool> may_have_holes(File& file) {
  struct stat st{};
  if (::fstat(fd_of(file), &st) != 0) return fail(last_os_error());
  // st_blocks is in units of 512 bytes whatever the file system's block size.
  return may_hold_holes(static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks) * 512);
}

Result<bool> may_have_holes(File& /*file*/, const SourceStamp& opened) {
  return may_hold_holes(opened.size, opened.allocated);
}

Result<std::optional<ByteRange>> next_data(File& file, std::uint64_t from) {
  const int fd = fd_of(file);
  const off_t data_at = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
  if (data_at < 0) {
    if (errno == ENXIO) return std::optional<ByteRange>();  // only a hole up to the end
    if (errno != EINVAL && errno != EOPNOTSUPP) return fail(last_os_error());
    // A file system that cannot say where data is: the rest is all data.
    auto length = file.size();
    if (!length) return fail(length.error());
    return data_between(from, *length, *length);
  }
  // Every file ends in a hole at its length, so this finds one unless the
  // file was cut short meanwhile.
  const off_t hole_at = ::lseek(fd, data_at, SEEK_HOLE);
  if (hole_at < 0) {
    if (errno == ENXIO) return std::optional<ByteRange>();
    return fail(last_os_error());
  }
  return data_between(static_cast<std::uint64_t>(data_at), static_cast<std::uint64_t>(hole_at), UINT64_MAX);
}

Status keep_holes(File&) { return {}; }

Status set_length(File& file, std::uint64_t length) {
  int done;
  do done = ::ftruncate(fd_of(file), static_cast<off_t>(length));
  while (done != 0 && errno == EINTR);
  if (done != 0) return fail(last_os_error());
  return {};
}

}  // namespace ondaria::fs
