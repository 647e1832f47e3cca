/*
 * Opens a file for writing by walking its path one folder descriptor at a time, holding only the
 * current one.
 */
#include "support/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ondaria::testing_support {

// Folder by folder with openat: the whole path may be longer than PATH_MAX.
Result<fs::File> create_or_truncate(const std::string& path) {
  int dir = ::open(path.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(last_os_error());
  std::size_t at = path.find_first_not_of('/');
  // Runs of slashes count as one: "/a//b/f" opens "a", then "b", and leaves "f" for the last
  // openat. A missing folder is an error here, not created.
  for (std::size_t end; (end = path.find('/', at)) != std::string::npos; at = path.find_first_not_of('/', end)) {
    const int next = ::openat(dir, path.substr(at, end - at).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // close may change errno, so openat's own code is kept across it for the error returned.
    const int error = errno;
    ::close(dir);
    errno = error;
    if (next < 0) return fail(last_os_error());
    dir = next;
  }
  const int fd = ::openat(dir, path.substr(at).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int error = errno;
  ::close(dir);
  errno = error;
  if (fd < 0) return fail(last_os_error());
  return fs::File(fd);
}

}  // namespace ondaria::testing_support
