// The file-system calls on Windows. Paths arrive as UTF-8 in the extended-length
// form and are turned into UTF-16 here, at the last moment; nothing is
// normalised on the way. Files are opened with full sharing so that other
// programs may read, write or delete them meanwhile.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/fs.hpp"
#include "platform/handles_win32.hpp"
#include "platform/reparse_rule.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_link(DWORD attributes, DWORD reparse_tag) { return is_name_surrogate_link(attributes, reparse_tag); }

EntryKind kind_of(DWORD attributes, DWORD reparse_tag) {
  if (is_link(attributes, reparse_tag)) return EntryKind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  if (attributes & (FILE_ATTRIBUTE_DEVICE)) return EntryKind::other;
  return EntryKind::file;
}

// Opens what the path names, links followed, only to ask about it.
HANDLE open_for_query(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Result<BY_HANDLE_FILE_INFORMATION> query_followed(const std::string& path) {
  HANDLE h = open_for_query(to_utf16(path));
  if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info);
  Error error = ok ? Error{} : last_os_error();
  CloseHandle(h);
  if (!ok) return fail(std::move(error));
  return info;
}

std::wstring with_trailing_separator(std::wstring path) {
  if (path.empty() || !is_separator(path.back())) path.push_back(L'\\');
  return path;
}

bool is_folder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(with_trailing_separator(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// One folder's entries straight from FindFirstFileExW, "." and ".." left out.
class Finder {
 public:
  Finder() = default;
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;
  ~Finder() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }

  Status open(const std::wstring& folder) {
    const std::wstring pattern = with_trailing_separator(folder) + L"*";
    handle_ = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr,
                               FIND_FIRST_EX_LARGE_FETCH);
    if (handle_ != INVALID_HANDLE_VALUE) {
      pending_ = true;
      return {};
    }
    const DWORD code = GetLastError();
    // A drive root with nothing in it has no "." either: no match at all.
    if (code == ERROR_FILE_NOT_FOUND && is_folder(folder)) return {};
    return fail(os_error(static_cast<int>(code)));
  }

  // The next entry's data, nullptr at the end, or the error of reading it.
  Result<const WIN32_FIND_DATAW*> next() {
    for (;;) {
      if (handle_ == INVALID_HANDLE_VALUE) return nullptr;
      if (!pending_) {
        if (!FindNextFileW(handle_, &data_)) {
          const DWORD code = GetLastError();
          if (code == ERROR_NO_MORE_FILES) {
            FindClose(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            return nullptr;
          }
          return fail(os_error(static_cast<int>(code)));
        }
      }
      pending_ = false;
      const std::wstring_view name = data_.cFileName;
      if (name == L"." || name == L"..") continue;
      return &data_;
    }
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool pending_ = false;
};

Status clear_read_only(const std::wstring& path, DWORD attributes) {
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(path.c_str(), cleared)) return fail(last_os_error());
  return {};
}

Status delete_wide(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return {};
  const DWORD refused = GetLastError();
  if (refused != ERROR_ACCESS_DENIED) return fail(os_error(static_cast<int>(refused)));
  // Refused, perhaps for the read-only attribute: the file opened for its
  // deletion goes through that handle, which may ignore the attribute.
  UniqueHandle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail(last_os_error());
  return delete_through(h.get(), true);
}

Status remove_folder_wide(const std::wstring& path) {
  if (RemoveDirectoryW(path.c_str())) return {};
  Error error = last_os_error();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (error.os_code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return fail(std::move(error));
  if (auto cleared = clear_read_only(path, attributes); !cleared) return cleared;
  if (RemoveDirectoryW(path.c_str())) return {};
  error = last_os_error();
  SetFileAttributesW(path.c_str(), attributes);
  return fail(std::move(error));
}

// Removes one entry that is not a folder to walk: a file, or a link of either
// kind (a folder link goes with RemoveDirectoryW, which never touches its target).
Status remove_leaf(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return remove_folder_wide(path);
  return delete_wide(path);
}

std::wstring join(const std::wstring& folder, const wchar_t* name) {
  return with_trailing_separator(folder) + name;
}

}  // namespace

// ---- attributes and identity -------------------------------------------------

Result<Attributes> attributes(const std::string& path) {
  auto info = query_followed(path);
  if (!info) return fail(info.error());
  Attributes result;
  result.kind = (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
  result.size = (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
  if (result.kind == EntryKind::folder) result.size = 0;
  result.read_only = (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return result;
}

Result<FileIdentity> identity(const std::string& path) {
  auto info = query_followed(path);
  if (!info) return fail(info.error());
  return FileIdentity{info->dwVolumeSerialNumber, info->nFileIndexHigh, info->nFileIndexLow};
}

Result<std::vector<FileIdentity>> identity_chain(const std::string& path) {
  // The folder's real name, with links and drive mappings resolved, is climbed
  // name by name up to its volume's root.
  HANDLE h = open_for_query(to_utf16(path));
  if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
  std::wstring real(32768, L'\0');  // room for the longest name there can be
  const DWORD n = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
  const DWORD code = n == 0 ? GetLastError() : ERROR_SUCCESS;
  CloseHandle(h);
  if (n > 0 && n < real.size()) {
    real.resize(n);
  } else if (code == ERROR_MORE_DATA) {
    // Wine cannot give the real name past the classic limit: climb the name we
    // were given instead (it misses links and mappings along the way).
    real = to_utf16(path);
  } else {
    return fail(os_error(static_cast<int>(n == 0 ? code : ERROR_INSUFFICIENT_BUFFER)));
  }
  while (!real.empty() && is_separator(real.back())) real.pop_back();

  // Where the climb stops: "\\?\C:", "C:", "\\?\UNC\server\share" or "\\server\share".
  const auto after_share = [&](std::size_t server) {
    const std::size_t share = real.find(L'\\', server);
    return share == std::wstring::npos ? share : real.find(L'\\', share + 1);
  };
  std::size_t root = real.starts_with(L"\\\\?\\UNC\\") ? after_share(8)
                     : real.starts_with(L"\\\\?\\")      ? real.find(L'\\', 4)
                     : real.starts_with(L"\\\\")           ? after_share(2)
                                                          : real.find(L'\\');
  if (root == std::wstring::npos) root = real.size();

  std::vector<FileIdentity> chain;
  for (std::wstring current = real;;) {
    auto id = identity(to_utf8(current.size() <= root ? current + L"\\" : current));
    if (!id) return fail(id.error());
    chain.push_back(*id);
    if (current.size() <= root) return chain;
    current.resize(std::max(current.find_last_of(L'\\'), root));
  }
}

// ---- folder listing ------------------------------------------------------------

class FolderListing::Impl {
 public:
  Finder finder;
  std::string folder;                          // as given to list_folder
  const WIN32_FIND_DATAW* last = nullptr;      // the entry next() gave last
};

FolderListing::FolderListing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

Result<std::optional<DirEntry>> FolderListing::next() {
  auto data = impl_->finder.next();
  impl_->last = nullptr;
  if (!data) return fail(data.error());
  if (*data == nullptr) return std::optional<DirEntry>{};
  impl_->last = *data;
  const WIN32_FIND_DATAW& d = **data;
  // dwReserved0 holds the reparse tag when the reparse-point attribute is set.
  return std::optional<DirEntry>{DirEntry{to_utf8(d.cFileName), kind_of(d.dwFileAttributes, d.dwReserved0)}};
}

Result<Attributes> FolderListing::attributes_of(const DirEntry& entry) {
  // The listing already holds a plain file's own attributes and size.
  const WIN32_FIND_DATAW* d = impl_->last;
  if (d != nullptr && entry.kind == EntryKind::file && to_utf8(d->cFileName) == entry.name) {
    Attributes a;
    a.kind = EntryKind::file;
    a.size = (static_cast<std::uint64_t>(d->nFileSizeHigh) << 32) | d->nFileSizeLow;
    a.read_only = (d->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return a;
  }
  return attributes(to_utf8(join(to_utf16(impl_->folder), to_utf16(entry.name).c_str())));
}

Result<FolderListing> list_folder(const std::string& path) {
  auto impl = std::make_unique<FolderListing::Impl>();
  impl->folder = path;
  if (auto opened = impl->finder.open(to_utf16(path)); !opened) return fail(opened.error());
  return FolderListing(std::move(impl));
}

// ---- open files --------------------------------------------------------------

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) CloseHandle(as_handle(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) CloseHandle(as_handle(handle_));
}

Result<std::size_t> File::read(std::span<std::byte> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), UINT_MAX));
  DWORD got = 0;
  if (!ReadFile(as_handle(handle_), buffer.data(), wanted, &got, nullptr)) return fail(last_os_error());
  return static_cast<std::size_t>(got);
}

Result<std::size_t> File::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), UINT_MAX));
  // On a handle opened for synchronous reads the offset goes in an OVERLAPPED
  // and the call still waits for its bytes.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(as_handle(handle_), buffer.data(), wanted, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return fail(last_os_error());
  }
  return static_cast<std::size_t>(got);
}

Status File::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), UINT_MAX));
    DWORD done = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), wanted, &done, nullptr)) return fail(last_os_error());
    if (done == 0) return fail(os_error(ERROR_WRITE_FAULT));
    bytes = bytes.subspan(done);
  }
  return {};
}

Status File::seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(as_handle(handle_), to, nullptr, FILE_BEGIN)) return fail(last_os_error());
  return {};
}

Result<std::uint64_t> File::size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(as_handle(handle_), &size)) return fail(last_os_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Windows has no call that copies a range between two open handles; the
// caller reads and writes through its own buffer.
Result<std::optional<std::size_t>> copy_in_system(File&, File&, std::size_t) {
  return std::optional<std::size_t>();
}

Status File::close() {
  if (!is_open()) return {};
  const HANDLE h = as_handle(handle_);
  handle_ = -1;
  if (!CloseHandle(h)) return fail(last_os_error());
  return {};
}

Result<File> open_for_reading(const std::string& path) {
  HANDLE h = CreateFileW(to_utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return File(reinterpret_cast<std::intptr_t>(h));
}

// ---- folders -----------------------------------------------------------------

Status create_folders(const std::string& path) {
  std::wstring current = to_utf16(path);
  // "\\?\C:\" must keep its separator; deeper names lose trailing ones.
  while (current.size() > 7 && is_separator(current.back())) current.pop_back();

  // Climb until a folder can be made or is already there, then come back down.
  std::vector<std::wstring> missing;
  for (;;) {
    if (CreateDirectoryW(current.c_str(), nullptr)) break;
    const DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
      const std::size_t cut = current.find_last_of(L"\\/");
      // Nothing left to climb to once only the "\\?\" prefix would remain.
      if (cut == std::wstring::npos || cut <= 4) return fail(os_error(static_cast<int>(code)));
      missing.push_back(current);
      current.resize(cut);
      continue;
    }
    if (is_folder(current)) break;
    return fail(os_error(static_cast<int>(code)));
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (CreateDirectoryW(it->c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && is_folder(*it)) continue;  // made meanwhile by someone else
    return fail(os_error(static_cast<int>(code)));
  }
  return {};
}

Result<std::string> current_directory() {
  std::wstring buffer;
  for (;;) {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return fail(last_os_error());
    buffer.assign(needed, L'\0');
    const DWORD written = GetCurrentDirectoryW(needed, buffer.data());
    if (written == 0) return fail(last_os_error());
    if (written < needed) {  // otherwise another thread changed it in between: ask again
      buffer.resize(written);
      return to_utf8(buffer);
    }
  }
}

Status delete_file(const std::string& path) { return delete_wide(to_utf16(path)); }

Status remove_tree(const std::string& path) {
  const std::wstring root = to_utf16(path);
  WIN32_FILE_ATTRIBUTE_DATA top{};
  if (!GetFileAttributesExW(root.c_str(), GetFileExInfoStandard, &top)) return fail(last_os_error());
  // The tree's own name may be a link: it goes as a link, its target stays.
  if (!(top.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (top.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileExW(root.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    DWORD tag = 0;
    if (h != INVALID_HANDLE_VALUE) {
      tag = data.dwReserved0;
      FindClose(h);
    }
    if (!(top.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || is_link(top.dwFileAttributes, tag))
      return remove_leaf(root, top.dwFileAttributes);
  }

  // Explicit stack, not recursion: trees thousands of levels deep must not
  // exhaust the thread's stack. A folder is removed once its entries are gone.
  struct Pending {
    std::wstring path;
    bool emptied;
  };
  std::vector<Pending> stack{{root, false}};
  while (!stack.empty()) {
    if (stack.back().emptied) {
      if (auto removed = remove_folder_wide(stack.back().path); !removed) return removed;
      stack.pop_back();
      continue;
    }
    stack.back().emptied = true;
    const std::wstring folder = stack.back().path;
    Finder finder;
    if (auto opened = finder.open(folder); !opened) return opened;
    for (;;) {
      auto data = finder.next();
      if (!data) return fail(data.error());
      if (*data == nullptr) break;
      const WIN32_FIND_DATAW& d = **data;
      const std::wstring child = join(folder, d.cFileName);
      if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link(d.dwFileAttributes, d.dwReserved0)) {
        stack.push_back({child, false});
      } else if (auto removed = remove_leaf(child, d.dwFileAttributes); !removed) {
        return removed;
      }
    }
  }
  return {};
}

}  // namespace ondaria::fs
