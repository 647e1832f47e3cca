// The source on POSIX. Every name below the top-level source is opened with
// openat relative to its folder's descriptor and O_NOFOLLOW, then checked
// with fstat against what the listing's fstatat saw. Only the folder reached
// last is held: the next one is reached from it, climbing with ".." (each
// step checked to be the folder listed above) and going down by name, so a
// tree thousands of levels deep needs two descriptors, not one per level.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd_posix.hpp"
#include "platform/source_tree.hpp"

namespace ondaria::fs {
namespace {

// The kernel reads ahead 128 KiB by default: a file no larger gains nothing
// from asking for more.
constexpr off_t kReadAheadWorthAsking = 128 * 1024;

int open_retrying(int dir, const char* name, int flags) {
  int fd;
  do fd = ::openat(dir, name, flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A name the listing showed as a folder or file that now cannot be opened as
// one without following a link: a link or something else took its place.
bool is_swapped(int code) { return code == ELOOP || code == ENOTDIR || code == EISDIR || code == ENXIO; }

}  // namespace

class SourceTree::Impl {
 public:
  std::string root_path;
  SourceEntry root;
  UniqueFd root_fd;  // the top-level folder (O_PATH); unset for a file
  std::shared_ptr<const SourceNode> root_node;
  std::vector<std::shared_ptr<const SourceNode>> chain;  // folders from below the root to the one held
  UniqueFd held;                                          // the chain's last folder (O_PATH)

  int held_fd() const { return chain.empty() ? root_fd.get() : held.get(); }
  Result<int> reach(const std::shared_ptr<const SourceNode>& node);
};

Result<int> SourceTree::Impl::reach(const std::shared_ptr<const SourceNode>& node) {
  if (root_fd.get() < 0) return fail(os_error(ENOTDIR));
  if (!node) return fail(os_error(EINVAL));
  if (node == root_node) {
    chain.clear();
    held.reset();
    return root_fd.get();
  }
  if (!chain.empty() && chain.back() == node) return held.get();
  std::vector<std::shared_ptr<const SourceNode>> path;
  for (auto n = node; n != root_node; n = n->parent) {
    if (!n) return fail(os_error(EINVAL));  // a folder of another tree
    path.push_back(n);
  }
  std::reverse(path.begin(), path.end());
  std::size_t kept = 0;
  while (kept < chain.size() && kept < path.size() && chain[kept] == path[kept]) ++kept;

  // Up: each parent reached must be the folder listed there; a folder moved
  // meanwhile sends the walk down again from the root, name by name.
  while (chain.size() > kept) {
    UniqueFd up(open_retrying(held_fd(), "..", O_PATH | O_DIRECTORY));
    chain.pop_back();
    struct stat st{};
    const FileIdentity& expected = chain.empty() ? root.identity : chain.back()->identity;
    if (up.get() < 0 || ::fstat(up.get(), &st) != 0 || !(identity_of(st) == expected)) {
      chain.clear();
      held.reset();
      kept = 0;
      break;
    }
    held = std::move(up);
  }
  // Down, one name at a time, never through a link.
  for (std::size_t i = chain.size(); i < path.size(); ++i) {
    const SourceNode* next = path[i].get();
    UniqueFd fd(open_retrying(held_fd(), next->name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
    if (fd.get() < 0) {
      const int code = errno;
      return fail(is_swapped(code) ? source_changed() : os_error(code));
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
    if (!S_ISDIR(st.st_mode) || !(identity_of(st) == next->identity)) return fail(source_changed());
    chain.push_back(path[i]);
    held = std::move(fd);
  }
  return held_fd();
}

SourceTree::SourceTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceTree::SourceTree(SourceTree&&) noexcept = default;
SourceTree& SourceTree::operator=(SourceTree&&) noexcept = default;
SourceTree::~SourceTree() = default;

Result<SourceTree> SourceTree::open(const std::string& root) {
  auto st = stat_at(root, 0);
  if (!st) return fail(st.error());
  auto impl = std::make_unique<Impl>();
  impl->root_path = root;
  impl->root.kind = kind_of(st->st_mode);
  impl->root.identity = identity_of(*st);
  impl->root.size = S_ISREG(st->st_mode) ? static_cast<std::uint64_t>(st->st_size) : 0;
  if (impl->root.kind == EntryKind::folder) {
    auto at = at_path(root);
    if (!at) return fail(at.error());
    // The top-level folder as named, links included: the user's choice.
    UniqueFd fd(open_retrying(at->dir, at->rest.c_str(), O_PATH | O_DIRECTORY));
    if (fd.get() < 0) return fail(last_os_error());
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0) return fail(last_os_error());
    if (!(identity_of(opened) == impl->root.identity)) return fail(source_changed());
    impl->root_fd = std::move(fd);
  }
  auto node = std::make_shared<SourceNode>();
  node->identity = impl->root.identity;
  impl->root_node = std::move(node);
  return SourceTree(std::move(impl));
}

const SourceEntry& SourceTree::root() const { return impl_->root; }

SourceFolder SourceTree::root_folder() const { return SourceFolder(impl_->root_node); }

SourceFile SourceTree::root_file() const { return SourceFile(SourceFolder(), std::string(), impl_->root.identity); }

Result<SourceListing> SourceTree::list(const SourceFolder& folder) {
  auto at = impl_->reach(folder.node_);
  if (!at) return fail(at.error());
  // Listing needs read permission, which the held descriptor does not carry.
  UniqueFd fd(open_retrying(*at, ".", O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return fail(last_os_error());
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
  if (!(identity_of(st) == folder.node_->identity)) return fail(source_changed());
  SourceListing listing{stamp_from(st), {}};
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return fail(last_os_error());
  fd.release();  // now owned by dir
  const auto close_dir = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close_dir)> owned(dir, close_dir);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) return fail(last_os_error());
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // Who each entry is, as itself: what is opened later must be this.
    struct stat entry{};
    if (::fstatat(::dirfd(dir), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was read: nothing to do for it
      return fail(last_os_error());
    }
    listing.entries.push_back(SourceEntry{std::string(name), kind_of(entry.st_mode), identity_of(entry),
                                          S_ISREG(entry.st_mode) ? static_cast<std::uint64_t>(entry.st_size) : 0});
  }
  return listing;
}

Result<File> SourceTree::open_file(const SourceFile& file) {
  SourceStamp unused;
  return open_file(file, unused);
}

Result<File> SourceTree::open_file(const SourceFile& file, SourceStamp& stamp) {
  // O_NONBLOCK: a pipe put in the file's place must not hold the job in open().
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  UniqueFd fd;
  if (!file.folder_.node_) {
    auto at = at_path(impl_->root_path);
    if (!at) return fail(at.error());
    fd = UniqueFd(open_retrying(at->dir, at->rest.c_str(), kFlags));  // named by the user: links followed
  } else {
    auto dir = impl_->reach(file.folder_.node_);
    if (!dir) return fail(dir.error());
    fd = UniqueFd(open_retrying(*dir, file.name_.c_str(), kFlags | O_NOFOLLOW));
  }
  if (fd.get() < 0) {
    const int code = errno;
    return fail(is_swapped(code) ? source_changed() : os_error(code));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode) || !(identity_of(st) == file.identity_)) return fail(source_changed());
  // Its status flags are ours: only O_NONBLOCK was set among them.
  if (::fcntl(fd.get(), F_SETFL, 0) != 0) return fail(last_os_error());
  // Read front to back: a larger read-ahead, worth its call only where the
  // default read-ahead does not already cover the file. Only advice.
  if (st.st_size > kReadAheadWorthAsking) (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  stamp = stamp_from(st);
  return File(fd.release());
}

Result<bool> SourceTree::delete_if_unchanged(const SourceFile& file, const SourceStamp& copied) {
  if (!file.folder_.node_) return fs::delete_if_unchanged(impl_->root_path, copied);
  auto dir = impl_->reach(file.folder_.node_);
  if (!dir) return fail(dir.error());
  struct stat st{};
  if (::fstatat(*dir, file.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode) || !unchanged_since(copied, stamp_from(st))) return false;
  if (::unlinkat(*dir, file.name_.c_str(), 0) != 0) return fail(last_os_error());
  return true;
}

Result<bool> SourceTree::remove_empty_folder(const SourceFolder& folder) {
  const SourceNode* node = folder.node_.get();
  if (!node) return fail(os_error(EINVAL));
  if (!node->parent) return fs::remove_empty_folder(impl_->root_path);
  auto dir = impl_->reach(node->parent);
  if (!dir) return fail(dir.error());
  struct stat st{};
  if (::fstatat(*dir, node->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  if (!S_ISDIR(st.st_mode) || !(identity_of(st) == node->identity)) return fail(source_changed());
  // AT_REMOVEDIR never removes a link: one swapped in since the look fails with ENOTDIR.
  if (::unlinkat(*dir, node->name.c_str(), AT_REMOVEDIR) == 0) return true;
  const int code = errno;
  if (code == ENOTEMPTY || code == EEXIST) return false;
  if (code == ENOTDIR) return fail(source_changed());
  return fail(os_error(code));
}

}  // namespace ondaria::fs

namespace ondaria::fs {
namespace {

// A folder of a tree being deleted whose owner may not write in it (a
// read-only folder): it is given that right, its content going anyway. Only
// the folder `dir` holds, and only when it is still the one expected; false
// when nothing was changed.
bool make_writable(int dir, const FileIdentity& expected) {
  UniqueFd fd(open_retrying(dir, ".", O_RDONLY | O_DIRECTORY));
  struct stat st{};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !(identity_of(st) == expected)) return false;
  if ((st.st_mode & S_IWUSR) && (st.st_mode & S_IXUSR)) return false;
  return ::fchmod(fd.get(), (st.st_mode & 07777) | S_IRWXU) == 0;
}

Status unlink_checked(int dir, const std::string& name, const SourceEntry& entry) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  if (kind_of(st.st_mode) != entry.kind || !(identity_of(st) == entry.identity)) return fail(source_changed());
  // unlinkat never follows a link; a folder put in the name since the look
  // is refused with EISDIR.
  if (::unlinkat(dir, name.c_str(), 0) == 0) return {};
  const int code = errno;
  return fail(code == EISDIR ? source_changed() : os_error(code));
}

}  // namespace

Result<SourceEntry> entry_as_named(const std::string& path) {
  auto st = stat_at(path, AT_SYMLINK_NOFOLLOW);
  if (!st) return fail(st.error());
  return SourceEntry{std::string(), kind_of(st->st_mode), identity_of(*st),
                     S_ISREG(st->st_mode) ? static_cast<std::uint64_t>(st->st_size) : 0};
}

Status remove_unfollowed(const std::string& path) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  struct stat st{};
  if (::fstatat(at->dir, at->rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  const EntryKind kind = kind_of(st.st_mode);
  if (kind != EntryKind::link && kind != EntryKind::other) return fail(source_changed());
  if (::unlinkat(at->dir, at->rest.c_str(), 0) != 0) {
    const int code = errno;
    return fail(code == EISDIR ? source_changed() : os_error(code));
  }
  return {};
}

Status SourceTree::remove_entry(const SourceFolder& folder, const SourceEntry& entry) {
  if (entry.kind == EntryKind::folder) return fail(source_changed());
  auto dir = impl_->reach(folder.node_);
  if (!dir) return fail(dir.error());
  auto removed = unlink_checked(*dir, entry.name, entry);
  if (!removed && removed.error().os_code == EACCES && make_writable(*dir, folder.node_->identity))
    removed = unlink_checked(*dir, entry.name, entry);
  return removed;
}

Result<bool> SourceTree::remove_emptied_folder(const SourceFolder& folder) {
  auto removed = remove_empty_folder(folder);
  const SourceNode* node = folder.node_.get();
  if (removed || removed.error().os_code != EACCES || !node || !node->parent) return removed;
  auto dir = impl_->reach(node->parent);
  if (!dir || !make_writable(*dir, node->parent->identity)) return removed;
  return remove_empty_folder(folder);
}

Status SourceTree::remove_root_file() {
  SourceEntry entry = impl_->root;
  if (entry.kind != EntryKind::file) return fail(source_changed());
  auto at = at_path(impl_->root_path);
  if (!at) return fail(at.error());
  return unlink_checked(at->dir, at->rest, entry);
}

Result<SourceEntry> SourceTree::look(const SourceFolder& folder, const std::string& name) {
  auto dir = impl_->reach(folder.node_);
  if (!dir) return fail(dir.error());
  struct stat st{};
  if (::fstatat(*dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
  return SourceEntry{name, kind_of(st.st_mode), identity_of(st),
                     S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0};
}

}  // namespace ondaria::fs
