// The destination on POSIX: every name below the root is opened relative to
// its folder's descriptor with O_NOFOLLOW, so no link planted in the tree (or
// raced into it) can lead a write outside. Folders are held as O_PATH
// descriptors: walking needs only search permission, so a copied folder
// without read permission can still be written into, as its owner may.
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

#include "platform/fd_posix.hpp"
#include "platform/target_names.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {
namespace {

using SharedFd = std::shared_ptr<UniqueFd>;



// Why a name could not be entered as a folder: a link is refused with its own
// text; a file in the way is the system's "exists".
Error not_a_folder(int dir, const std::string& name, int open_errno) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return target_is_link();
    if (!S_ISDIR(st.st_mode)) return os_error(EEXIST);
  }
  return os_error(open_errno);
}

int open_folder_at(int dir, const std::string& name) {
  int fd;
  do fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}


// What begin_file_in refuses to replace: `st` is what stands at `name` in `dir`.
Status refuse_to_replace(int dir, const char* name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return fail(target_is_link());
  if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
  // A pipe or device is not replaced by a file of ours.
  if (!S_ISREG(st.st_mode)) return fail(os_error(EEXIST));
  // A target we could not have opened for writing stays refused, as before.
  if (::faccessat(dir, name, W_OK, AT_EACCESS) != 0) return fail(last_os_error());
  return {};
}

}  // namespace

// ---- source stamps, deletions ------------------------------------------------

Result<SourceStamp> stamp_of(File& file) {
  struct stat st{};
  if (::fstat(static_cast<int>(file.native_handle()), &st) != 0) return fail(last_os_error());
  return stamp_from(st);
}

Result<SourceStamp> stamp_at(const std::string& path) {
  auto st = stat_at(path, 0);
  if (!st) return fail(st.error());
  return stamp_from(*st);
}

Result<bool> delete_if_unchanged(const std::string& path, const SourceStamp& copied) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  struct stat st{};
  if (::fstatat(at->dir, at->rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode) || !unchanged_since(copied, stamp_from(st))) return false;
  if (::unlinkat(at->dir, at->rest.c_str(), 0) != 0) return fail(last_os_error());
  return true;
}

Result<bool> remove_empty_folder(const std::string& path) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  if (::unlinkat(at->dir, at->rest.c_str(), AT_REMOVEDIR) == 0) return true;
  const int code = errno;
  if (code == ENOTEMPTY || code == EEXIST) return false;
  struct stat st{};
  if (code == ENOTDIR && ::fstatat(at->dir, at->rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    if (::unlinkat(at->dir, at->rest.c_str(), 0) != 0) return fail(last_os_error());
    return true;
  }
  return fail(os_error(code));
}

// ---- pending files -------------------------------------------------------------

struct PendingFile::State {
  SharedFd folder;
  std::string temp_name;  // empty while the file has no name at all (O_TMPFILE)
  std::string name;
  std::optional<struct stat> existing;
  bool looked = false;  // at the name before the file began (not in a folder this tree made)
  TargetTree::Impl* tree = nullptr;
  bool done = false;
};

class TargetTree::Impl {
 public:
  SharedFd root;
  std::vector<std::string> cached_parts;  // the folder entered last, and its descriptor
  SharedFd cached;
  // Who each folder on the way to the cached one was (the root first), so a
  // walk to a folder above it climbs by ".." and checks each step instead of
  // walking down from the root again: finishing the folders of a deep tree,
  // deepest first, would otherwise cost the square of its depth.
  std::vector<FileIdentity> cached_chain;
  std::string token = job_token();
  std::atomic<std::uint64_t> counter{0};  // files are begun on several threads
  std::optional<ProcessMark> self = own_process_mark();  // named in every temporary name
  std::set<std::pair<dev_t, ino_t>> swept;              // folders cleared of what ended writers left
  std::set<std::pair<dev_t, ino_t>> made;               // folders this tree created
  std::weak_ptr<UniqueFd> swept_last;  // not held: the walk decides what stays open
  // Files begin without any name where the file system allows it, and are
  // linked in under their real name only when whole: nothing to clean up
  // after a crash, and one entry made per file instead of two.
  std::atomic<bool> unnamed_files{::access("/proc/self/fd", X_OK) == 0};
  // Files are committed by the job's worker threads, each outside any other
  // lock: these two are theirs to share.
  std::mutex devices_mutex;
  std::vector<std::pair<dev_t, UniqueFd>> written;  // one written file per file system, for syncfs
  SharedFd remembered_folder;  // held, so its address names no other folder while compared

  Result<SharedFd> walk(TargetParts parts, bool create, std::uint32_t mode, bool* created_last = nullptr);
  void remember_device(int file_fd, const SharedFd& folder);
  void remove_leftovers(const SharedFd& folder);
  std::string next_temp_name() { return temporary_name(self, token, counter.fetch_add(1)); }

  // Gives the unnamed file `fd` the name `name` in `dir`: 0, or -1 and errno.
  // Straight from the descriptor where the kernel lets us (no path through
  // /proc to look up, which cost a good part of a small file), else through
  // /proc/self/fd.
  int link_unnamed(int fd, int dir, const char* name) {
    if (links_from_descriptor.load(std::memory_order_relaxed)) {
      if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
      if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
      links_from_descriptor.store(false, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dir, name, AT_SYMLINK_FOLLOW);
  }
  std::atomic<bool> links_from_descriptor{true};
};

PendingFile::PendingFile(File file, std::unique_ptr<State> state, std::optional<FileIdentity> replaces)
    : file_(std::move(file)), state_(std::move(state)), replaces_(std::move(replaces)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() { abandon(); }

void PendingFile::abandon() {
  if (!state_ || state_->done) return;
  state_->done = true;
  (void)file_.close();
  if (!state_->temp_name.empty()) ::unlinkat(state_->folder->get(), state_->temp_name.c_str(), 0);
}

Status PendingFile::commit(std::optional<std::int64_t> modified_ns, bool /*durable: see TargetTree::make_durable*/,
                           bool replace_existing) {
  const int fd = static_cast<int>(file_.native_handle());
  if (state_->existing && replace_existing) {
    // The file replaced keeps its owner where we may give it; its mode is the
    // one the new file was made with, so a replaced file is never more open
    // than its source. Giving the owner may clear set-id bits: none are set.
    const struct stat& old = *state_->existing;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return fail(last_os_error());
  }
  if (modified_ns) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, to_timespec(*modified_ns)};
    if (::futimens(fd, times) != 0) return fail(last_os_error());
  }
  state_->tree->remember_device(fd, state_->folder);
  const int dir = state_->folder->get();
  const char* name = state_->name.c_str();
  // Where nothing was when the file began, or nothing may be replaced, the
  // file takes its name only if the name is still free.
  const bool only_if_free = !state_->existing || !replace_existing;
  // Something took the name since: never a link written through, and never
  // anything replaced when the caller said so.
  const auto taken = [&]() -> Status {
    if (!replace_existing) {
      abandon();
      return fail(target_exists());
    }
    struct stat st{};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(st.st_mode)) return fail(target_is_link());
    // Begun without a look (in a folder this tree made): what stands there
    // now gets the look begin_file_in gives, and keeps its owner.
    if (!state_->looked) {
      if (auto refused = refuse_to_replace(dir, name, st); !refused) return refused;
      if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return fail(last_os_error());
    }
    return {};
  };

  if (state_->temp_name.empty()) {
    // The unnamed file gets its first name: the target's when it is free,
    // else a temporary one that then replaces the target.
    bool placed = false;
    if (only_if_free) {
      if (state_->tree->link_unnamed(fd, dir, name) == 0) {
        placed = true;
      } else if (errno != EEXIST) {
        return fail(last_os_error());
      } else if (auto refused = taken(); !refused) {
        return refused;
      }
    }
    if (!placed) {
      for (int attempt = 0;; ++attempt) {
        state_->temp_name = state_->tree->next_temp_name();
        if (state_->tree->link_unnamed(fd, dir, state_->temp_name.c_str()) == 0) break;
        const int code = errno;
        state_->temp_name.clear();
        if (code != EEXIST || attempt == 8) return fail(os_error(code));
      }
      if (::renameat(dir, state_->temp_name.c_str(), dir, name) != 0) return fail(last_os_error());
    }
    state_->done = true;
    return file_.close();
  }

  // A failed close may mean the data never reached the disk.
  if (auto closed = file_.close(); !closed) return closed;
  if (only_if_free) {
    if (::renameat2(dir, state_->temp_name.c_str(), dir, name, RENAME_NOREPLACE) == 0) {
      state_->done = true;
      return {};
    }
    if (errno == EEXIST) {
      if (auto refused = taken(); !refused) return refused;
    } else if (errno != EINVAL && errno != ENOSYS) {
      return fail(last_os_error());
    } else if (!replace_existing) {
      // No such rename on this file system: a second name made by link()
      // cannot take one already there either; where links are not made
      // (FAT), a look just before the rename is the best left.
      if (::linkat(dir, state_->temp_name.c_str(), dir, name, 0) == 0) {
        ::unlinkat(dir, state_->temp_name.c_str(), 0);
        state_->done = true;
        return {};
      }
      if (errno == EEXIST) return taken();
      if (struct stat st{}; ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return taken();
    }
  }
  if (::renameat(dir, state_->temp_name.c_str(), dir, name) != 0) return fail(last_os_error());
  state_->done = true;
  return {};
}

// ---- the tree ------------------------------------------------------------------

void TargetTree::Impl::remember_device(int file_fd, const SharedFd& folder) {
  std::lock_guard lock(devices_mutex);
  // Files of one folder share its file system: one look per folder.
  if (remembered_folder == folder) return;
  struct stat st{};
  if (::fstat(file_fd, &st) != 0) return;
  remembered_folder = folder;
  for (const auto& [dev, fd] : written)
    if (dev == st.st_dev) return;
  const int copy = ::fcntl(file_fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) written.emplace_back(st.st_dev, UniqueFd(copy));
}

// The temporary files a killed job left in `dir` go the first time this
// tree writes there: only regular files bearing our temporary name whose
// writer has certainly ended. A folder we may not list keeps them.
void TargetTree::Impl::remove_leftovers(const SharedFd& folder_fd) {
  // Files of one folder come one after another: one look per folder.
  if (!self || swept_last.lock() == folder_fd) return;
  swept_last = folder_fd;
  const int dir = folder_fd->get();
  struct stat st{};
  if (::fstat(dir, &st) != 0 || !swept.emplace(st.st_dev, st.st_ino).second) return;
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* folder = ::fdopendir(listed);
  if (!folder) {
    ::close(listed);
    return;
  }
  std::vector<std::pair<std::string, ProcessMark>> candidates;
  while (const struct dirent* entry = ::readdir(folder))
    if (auto writer = temporary_name_writer(entry->d_name)) candidates.emplace_back(entry->d_name, *writer);
  ::closedir(folder);
  for (const auto& [name, writer] : candidates) {
    if (!has_ended(writer, *self)) continue;
    struct stat found{};
    if (::fstatat(dir, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) continue;
    ::unlinkat(dir, name.c_str(), 0);
  }
}

Result<SharedFd> TargetTree::Impl::walk(TargetParts parts, bool create, std::uint32_t mode, bool* created_last) {
  std::size_t i = 0;
  SharedFd current = root;
  std::vector<FileIdentity> chain;
  const auto identity_at = [](int fd) -> std::optional<FileIdentity> {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identity_of(st);
  };
  if (cached && cached_chain.size() == cached_parts.size() + 1) {
    const auto [mismatch, unused] = std::ranges::mismatch(cached_parts, parts);
    const std::size_t shared = static_cast<std::size_t>(mismatch - cached_parts.begin());
    if (shared == cached_parts.size()) {
      i = shared;
      current = cached;
      chain = cached_chain;
    } else if (std::none_of(cached_parts.begin() + static_cast<std::ptrdiff_t>(shared), cached_parts.end(),
                            [](const std::string& part) { return part == ".."; })) {
      // Up from the cached folder, each parent reached checked to be the
      // folder walked through on the way down; anything else: from the root.
      SharedFd up = cached;
      bool climbed = true;
      for (std::size_t level = cached_parts.size(); level > shared; --level) {
        const int fd = ::openat(up->get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
          climbed = false;
          break;
        }
        up = std::make_shared<UniqueFd>(fd);
        const auto reached = identity_at(fd);
        if (!reached || !(*reached == cached_chain[level - 1])) {
          climbed = false;
          break;
        }
      }
      if (climbed) {
        i = shared;
        current = std::move(up);
        chain.assign(cached_chain.begin(), cached_chain.begin() + static_cast<std::ptrdiff_t>(shared) + 1);
      }
    }
  }
  if (i == 0) {
    chain.clear();
    if (auto id = identity_at(root->get())) chain.push_back(*id);
  }
  long depth = 0;
  for (std::size_t k = 0; k < i; ++k) depth += parts[k] == ".." ? -1 : 1;

  for (; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    int fd;
    if (name == "..") {
      // Only a name inside the tree may climb, and never above the root.
      if (depth == 0) return fail(os_error(EINVAL));
      fd = ::openat(current->get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return fail(last_os_error());
      --depth;
    } else {
      if (!is_plain_name(name, "/")) return fail(os_error(EINVAL));
      fd = open_folder_at(current->get(), name);
      bool made = false;
      if (fd < 0 && errno == ENOENT && create) {
        // Writable by its owner until its content is in (finish_folder).
        if (::mkdirat(current->get(), name.c_str(), (mode | 0700) & 0777) == 0) {
          made = true;
          if (created_last && i + 1 == parts.size()) *created_last = true;
        } else if (errno != EEXIST) {
          return fail(last_os_error());
        }
        fd = open_folder_at(current->get(), name);
      }
      if (fd < 0) return fail(not_a_folder(current->get(), name, errno));
      // A folder made just now holds nothing left by anyone.
      if (struct stat st{}; made && ::fstat(fd, &st) == 0) {
        swept.emplace(st.st_dev, st.st_ino);
        this->made.emplace(st.st_dev, st.st_ino);
      }
      ++depth;
    }
    current = std::make_shared<UniqueFd>(fd);
    if (auto id = identity_at(fd)) chain.push_back(*id);
  }
  cached_parts.assign(parts.begin(), parts.end());
  cached = current;
  // A step whose identity could not be read leaves the chain short: the
  // next walk above this folder starts from the root.
  cached_chain = std::move(chain);
  return current;
}

TargetTree::TargetTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TargetTree::TargetTree(TargetTree&&) noexcept = default;
TargetTree& TargetTree::operator=(TargetTree&&) noexcept = default;
TargetTree::~TargetTree() = default;

Result<TargetTree> TargetTree::open(const std::string& root, bool unnamed_files) {
  auto at = at_path(root);
  if (!at) return fail(at.error());
  // The root as named: links on the way to it are the user's choice.
  const int fd = ::openat(at->dir, at->rest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  auto impl = std::make_unique<Impl>();
  impl->root = std::make_shared<UniqueFd>(fd);
  impl->unnamed_files = impl->unnamed_files && unnamed_files;
  return TargetTree(std::move(impl));
}

Result<TargetTree::Folder> TargetTree::create_folders(TargetParts folder, std::uint32_t mode) {
  bool created = false;
  auto fd = impl_->walk(folder, true, mode, &created);
  if (!fd) return fail(fd.error());
  struct stat st{};
  if (::fstat((*fd)->get(), &st) != 0) return fail(last_os_error());
  return Folder{identity_of(st), created};
}

Result<PendingFile> TargetTree::begin_file(TargetParts folder, const std::string& name, std::uint32_t mode,
                                           bool replace_existing) {
  auto entered = enter(folder);
  if (!entered) return fail(entered.error());
  return begin_file_in(*entered, name, mode, replace_existing);
}

Result<TargetFolder> TargetTree::enter(TargetParts folder) {
  auto dir = impl_->walk(folder, false, 0);
  if (!dir) return fail(dir.error());
  impl_->remove_leftovers(*dir);
  TargetFolder entered;
  entered.handle_ = *dir;
  if (struct stat st{}; ::fstat((*dir)->get(), &st) == 0)
    entered.made_by_tree_ = impl_->made.contains({st.st_dev, st.st_ino});
  return entered;
}

Result<PendingFile> TargetTree::begin_file_in(const TargetFolder& folder, const std::string& name, std::uint32_t mode,
                                              bool replace_existing) {
  if (!is_plain_name(name, "/")) return fail(os_error(EINVAL));
  const SharedFd dir = std::static_pointer_cast<UniqueFd>(folder.handle_);
  const int dfd = dir->get();

  auto state = std::make_unique<PendingFile::State>();
  state->folder = dir;
  state->name = name;
  state->tree = impl_.get();
  std::optional<FileIdentity> replaces;
  // What stands at the name now: refused here, before any byte is written.
  const auto look = [&]() -> Status {
    state->looked = true;
    struct stat st{};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Status{} : fail(last_os_error());
    if (!replace_existing) return fail(target_exists());
    if (auto refused = refuse_to_replace(dfd, name.c_str(), st); !refused) return refused;
    state->existing = st;
    replaces = identity_of(st);
    return {};
  };

  if (impl_->unnamed_files) {
    // In a folder this tree made the look is left to the linking, which
    // takes the name only where it is free.
    if (!folder.made_by_tree_)
      if (auto looked = look(); !looked) return fail(looked.error());
    const int fd = ::openat(dfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
    if (fd >= 0) return PendingFile(File(fd), std::move(state), replaces);
    // Not on this file system (or kernel): named temporary files from now on.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return fail(last_os_error());
    impl_->unnamed_files.store(false);
  }
  if (!state->looked)
    if (auto looked = look(); !looked) return fail(looked.error());
  for (int attempt = 0;; ++attempt) {
    state->temp_name = impl_->next_temp_name();
    const int fd = ::openat(dfd, state->temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode & 0777));
    if (fd >= 0) return PendingFile(File(fd), std::move(state), replaces);
    if (errno != EEXIST || attempt == 8) return fail(last_os_error());
  }
}

Result<std::optional<EntryKind>> TargetTree::entry_kind(TargetParts folder, const std::string& name) {
  if (!is_plain_name(name, "/")) return fail(os_error(EINVAL));
  auto dir = impl_->walk(folder, false, 0);
  if (!dir) return fail(dir.error());
  struct stat st{};
  if (::fstatat((*dir)->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return fail(last_os_error());
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  if (S_ISREG(st.st_mode)) return EntryKind::file;
  return EntryKind::other;
}

Status TargetTree::finish_folder(TargetParts folder, std::int64_t modified_ns,
                                 std::optional<std::uint32_t> created_mode) {
  if (folder.empty()) return {};  // the destination itself is the user's
  auto parent = impl_->walk(folder.first(folder.size() - 1), false, 0);
  if (!parent) return fail(parent.error());
  UniqueFd fd(::openat((*parent)->get(), folder.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return fail(last_os_error());
  if (created_mode) {
    // The owner bits it was made with give way to the source's; the umask
    // already narrowed the rest.
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
    const mode_t made = st.st_mode & 0777;
    const mode_t wanted = made & (*created_mode | 077);
    if (wanted != made && ::fchmod(fd.get(), wanted) != 0) return fail(last_os_error());
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, to_timespec(modified_ns)};
  if (::futimens(fd.get(), times) != 0) return fail(last_os_error());
  return {};
}

Result<bool> TargetTree::remove_folder_if_empty(TargetParts folder, const FileIdentity& made) {
  if (folder.empty()) return false;  // the destination itself is the user's
  auto parent = impl_->walk(folder.first(folder.size() - 1), false, 0);
  if (!parent) {
    if (parent.error().os_code == ENOENT || is_target_is_link(parent.error())) return false;
    return fail(parent.error());
  }
  const int dir = (*parent)->get();
  const char* name = folder.back().c_str();
  struct stat st{};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return fail(last_os_error());
  }
  if (!S_ISDIR(st.st_mode) ||
      !(identity_of(st) == made))
    return false;
  // AT_REMOVEDIR never removes a link: one swapped in since the look fails with ENOTDIR.
  if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) return true;
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return false;
  return fail(last_os_error());
}

Result<std::optional<SourceStamp>> TargetTree::placed_file(TargetParts folder, const std::string& name) {
  if (!is_plain_name(name, "/")) return fail(os_error(EINVAL));
  auto dir = impl_->walk(folder, false, 0);
  if (!dir) {
    const int code = dir.error().os_code;
    if (code == ENOENT || code == ENOTDIR || code == EEXIST || is_target_is_link(dir.error()))
      return std::optional<SourceStamp>();
    return fail(dir.error());
  }
  // A folder deleted while held answers for no name: nothing is placed there.
  struct stat held{};
  if (::fstat((*dir)->get(), &held) != 0) return fail(last_os_error());
  if (held.st_nlink == 0) return std::optional<SourceStamp>();
  struct stat st{};
  if (::fstatat((*dir)->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<SourceStamp>();
    return fail(last_os_error());
  }
  if (!S_ISREG(st.st_mode)) return std::optional<SourceStamp>();
  return std::optional<SourceStamp>(stamp_from(st));
}

Status TargetTree::make_durable() {
  std::lock_guard lock(impl_->devices_mutex);
  for (const auto& [dev, fd] : impl_->written)
    if (::syncfs(fd.get()) != 0) return fail(last_os_error());
  return {};
}

std::string TargetTree::below_text(TargetParts parts) { return below_text_of(parts, '/'); }

}  // namespace ondaria::fs
