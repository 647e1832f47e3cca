// Descriptor helpers of the POSIX file layer (see fd_posix.hpp).
#include "platform/fd_posix.hpp"

#include <cerrno>
#include <climits>

namespace ondaria::fs {

Result<AtPath> at_path(const std::string& path) {
  AtPath at;
  std::size_t pos = 0;
  while (path.size() - pos >= PATH_MAX) {
    const std::size_t window_end = pos + PATH_MAX - 1;
    const std::size_t cut = path.rfind('/', window_end);
    if (cut == std::string::npos || cut < pos) return fail(os_error(ENAMETOOLONG));
    if (cut == pos) {  // a separator right at the start of this piece
      if (pos == 0) {
        at.holder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at.holder.get() < 0) return fail(last_os_error());
        at.dir = at.holder.get();
      }
      ++pos;
      continue;
    }
    const std::string piece = path.substr(pos, cut - pos);
    UniqueFd next(::openat(at.dir, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) return fail(last_os_error());
    at.holder = std::move(next);
    at.dir = at.holder.get();
    pos = cut + 1;
  }
  at.rest = path.substr(pos);
  if (at.rest.empty()) at.rest.push_back('.');  // the path ended in a separator right at a cut
  return at;
}

Result<struct stat> stat_at(const std::string& path, int flags) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  struct stat st{};
  if (::fstatat(at->dir, at->rest.c_str(), &st, flags) != 0) return fail(last_os_error());
  return st;
}

SourceStamp stamp_from(const struct stat& st) {
  SourceStamp s;
  s.identity = identity_of(st);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modified_ns = to_ns(st.st_mtim);
  s.changed_ns = to_ns(st.st_ctim);
  s.mode = st.st_mode & 0777;
  s.links = static_cast<std::uint32_t>(st.st_nlink);
  // st_blocks is in units of 512 bytes whatever the file system's block size.
  s.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  return s;
}

}  // namespace ondaria::fs
