// The file layer on POSIX. Linux refuses any single path argument of
// PATH_MAX bytes or more, while the trees this program handles are deeper than
// that; so a long path is opened piecewise (see AtPath) and every call is made
// relative to the folder that holds the last piece.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/fd_posix.hpp"
#include "platform/fs.hpp"

namespace ondaria::fs {
namespace {

Result<UniqueFd> open_at(const std::string& path, int flags, mode_t mode = 0) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  int fd;
  do fd = ::openat(at->dir, at->rest.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(last_os_error());
  return UniqueFd(fd);
}

Status mkdir_at(const std::string& path) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  if (::mkdirat(at->dir, at->rest.c_str(), 0777) != 0) return fail(last_os_error());
  return {};
}

Attributes attributes_from(const struct stat& st) {
  Attributes a;
  a.kind = kind_of(st.st_mode);
  a.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  a.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return a;
}

bool is_folder(const std::string& path) {
  auto st = stat_at(path, 0);
  return st && S_ISDIR(st->st_mode);
}

}  // namespace

// ---- attributes and identity ----------------------------------------------

Result<Attributes> attributes(const std::string& path) {
  auto st = stat_at(path, 0);
  if (!st) return fail(st.error());
  return attributes_from(*st);
}

Result<FileIdentity> identity(const std::string& path) {
  auto st = stat_at(path, 0);
  if (!st) return fail(st.error());
  return FileIdentity{static_cast<std::uint64_t>(st->st_dev), 0, static_cast<std::uint64_t>(st->st_ino)};
}

Result<std::vector<FileIdentity>> identity_chain(const std::string& path) {
  // Climbs with "..", one openat per level, so deep folders cost no more than
  // their depth and the real parent is found even when links led here.
  auto fd = open_at(path, O_PATH | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  std::vector<FileIdentity> chain;
  UniqueFd current = std::move(*fd);
  for (;;) {
    struct stat st{};
    if (::fstat(current.get(), &st) != 0) return fail(last_os_error());
    const FileIdentity id{static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)};
    if (!chain.empty() && chain.back() == id) break;  // ".." of the root is the root
    chain.push_back(id);
    UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return fail(last_os_error());
    current = std::move(parent);
  }
  return chain;
}

// ---- folder listing --------------------------------------------------------

class FolderListing::Impl {
 public:
  explicit Impl(DIR* dir) : dir_(dir) {}
  ~Impl() { ::closedir(dir_); }
  Result<std::optional<DirEntry>> next() {
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir_);
      if (!e) {
        if (errno != 0) return fail(last_os_error());
        return std::optional<DirEntry>{};
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind;
      switch (e->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::folder; break;
        case DT_LNK: kind = EntryKind::link; break;
        case DT_UNKNOWN: {
          // Some file systems do not fill d_type; ask for the entry itself.
          struct stat st{};
          if (::fstatat(::dirfd(dir_), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
          kind = kind_of(st.st_mode);
          break;
        }
        default: kind = EntryKind::other;
      }
      return std::optional<DirEntry>{DirEntry{std::string(name), kind}};
    }
  }

  Result<Attributes> attributes_of(const std::string& name) {
    struct stat st{};
    if (::fstatat(::dirfd(dir_), name.c_str(), &st, 0) != 0) return fail(last_os_error());
    return attributes_from(st);
  }

 private:
  DIR* dir_;
};

FolderListing::FolderListing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;
Result<std::optional<DirEntry>> FolderListing::next() { return impl_->next(); }

Result<Attributes> FolderListing::attributes_of(const DirEntry& entry) { return impl_->attributes_of(entry.name); }

Result<FolderListing> list_folder(const std::string& path) {
  auto fd = open_at(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  DIR* dir = ::fdopendir(fd->get());
  if (!dir) return fail(last_os_error());
  fd->release();  // now owned by dir
  return FolderListing(std::make_unique<FolderListing::Impl>(dir));
}

// ---- files -----------------------------------------------------------------

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { (void)close(); }

Result<std::size_t> File::read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(last_os_error());
  }
}

Result<std::size_t> File::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(last_os_error());
  }
}

Status File::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::optional<std::size_t>> copy_in_system(File& from, File& to, std::size_t max) {
  for (;;) {
    const ssize_t n = ::copy_file_range(static_cast<int>(from.native_handle()), nullptr,
                                        static_cast<int>(to.native_handle()), nullptr, max, 0);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    switch (errno) {
      case EINTR: continue;
      // Not possible for this pair (another file system, an old kernel, a
      // pipe or device): the caller copies through its own buffer.
      case EXDEV: case ENOSYS: case EINVAL: case EOPNOTSUPP: case EBADF: case ETXTBSY: case EPERM:
        return std::optional<std::size_t>();
      default: return fail(last_os_error());
    }
  }
}

Status File::seek(std::uint64_t offset) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(last_os_error());
  return {};
}

Result<std::uint64_t> File::size() {
  struct stat st{};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return fail(last_os_error());
  return static_cast<std::uint64_t>(st.st_size);
}

Status File::close() {
  if (handle_ == -1) return {};
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // Linux releases the descriptor even when close reports an error: never retry.
  if (::close(fd) != 0 && errno != EINTR) return fail(last_os_error());
  return {};
}

Result<File> open_for_reading(const std::string& path) {
  auto fd = open_at(path, O_RDONLY);
  if (!fd) return fail(fd.error());
  // Read front to back: a larger read-ahead, as FILE_FLAG_SEQUENTIAL_SCAN
  // asks on Windows. Only advice; a refusal changes nothing.
  (void)::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return File(fd->release());
}

// ---- folders ---------------------------------------------------------------

Status create_folders(const std::string& path) {
  // Usually the parent exists already: one call. Otherwise climb to the
  // deepest existing ancestor and create downwards from there.
  std::vector<std::size_t> ends;  // end offsets of the prefixes still to create
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return {};  // "/" or empty: the root always exists
  if (is_folder(path)) return {};  // the common case, one call
  for (;;) {
    const std::string prefix = path.substr(0, end);
    auto made = mkdir_at(prefix);
    if (made) break;
    const int code = made.error().os_code;
    if (code == EEXIST) {
      if (!is_folder(prefix)) return fail(made.error());
      break;
    }
    if (code != ENOENT) return fail(made.error());
    ends.push_back(end);
    std::size_t cut = path.rfind('/', end - 1);
    if (cut == std::string::npos) return fail(made.error());  // a relative first component is missing
    while (cut > 0 && path[cut - 1] == '/') --cut;
    if (cut == 0) return fail(made.error());  // cannot happen: "/" exists
    end = cut;
  }
  while (!ends.empty()) {
    const std::string prefix = path.substr(0, ends.back());
    ends.pop_back();
    auto made = mkdir_at(prefix);
    // Someone else may create it meanwhile; a folder is all we need.
    if (!made && !(made.error().os_code == EEXIST && is_folder(prefix))) return fail(made.error());
  }
  return {};
}

Result<std::string> current_directory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE) return fail(last_os_error());
    buffer.resize(buffer.size() * 2);
  }
}

Status delete_file(const std::string& path) {
  auto at = at_path(path);
  if (!at) return fail(at.error());
  if (::unlinkat(at->dir, at->rest.c_str(), 0) != 0) return fail(last_os_error());
  return {};
}

}  // namespace ondaria::fs
