#pragma once
// Descriptor helpers shared by the POSIX file layer (fs_posix.cpp,
// source_tree_posix.cpp, target_tree_posix.cpp). POSIX only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A path as (folder fd, name relative to it). Linux refuses any single path
// argument of PATH_MAX bytes or more, so a long path is cut at separators
// into pieces shorter than that, each opened relative to the previous one
// (links in the leading pieces are followed, as whole-path resolution would).
struct AtPath {
  UniqueFd holder;
  int dir = AT_FDCWD;
  std::string rest;
};

Result<AtPath> at_path(const std::string& path);

// fstatat on a path of any length.
Result<struct stat> stat_at(const std::string& path, int flags);

// The file `st` describes, as the same file seen again compares.
inline FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)};
}

// What a file type is, links as themselves.
inline EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// What a copy records of its source and a move checks again before deleting.
SourceStamp stamp_from(const struct stat& st);

// Nanoseconds since the epoch.
inline std::int64_t to_ns(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A time in nanoseconds since the epoch as the system's timespec (times
// before 1970 included).
inline struct timespec to_timespec(std::int64_t ns) {
  std::int64_t sec = ns / 1000000000, rest = ns % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --sec;
  }
  return {static_cast<time_t>(sec), static_cast<long>(rest)};
}

}  // namespace ondaria::fs
