// The destination on Windows. Every folder below the root is checked, as the
// name itself (FILE_FLAG_OPEN_REPARSE_POINT), before anything is written into
// it, and a file target the same way before it is replaced: a symbolic link
// or junction met there is refused. Names are extended-length throughout.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/reparse_rule.hpp"
#include "platform/target_names.hpp"
#include "platform/target_tree.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::int64_t ns_of(const LARGE_INTEGER& ticks) { return (ticks.QuadPart - kEpochTicks) * 100; }
std::int64_t ns_of(const FILETIME& t) {
  LARGE_INTEGER ticks;
  ticks.LowPart = t.dwLowDateTime;
  ticks.HighPart = static_cast<LONG>(t.dwHighDateTime);
  return ns_of(ticks);
}
LARGE_INTEGER ticks_of(std::int64_t ns) {
  LARGE_INTEGER ticks;
  ticks.QuadPart = ns / 100 + kEpochTicks;
  return ticks;
}



std::wstring join(const std::wstring& folder, const std::string& name) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  return path + to_utf16(name);
}

// The name itself, never what a link there points to; only to ask about it.
HANDLE open_name(const std::wstring& path, DWORD access = FILE_READ_ATTRIBUTES) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

struct NameInfo {
  TargetKind kind;
  DWORD attributes;
  FileIdentity identity;
};

Result<NameInfo> info_of(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(last_os_error());
  return NameInfo{target_kind(tag.FileAttributes, tag.ReparseTag), tag.FileAttributes,
                  FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}};
}

Result<SourceStamp> stamp_of_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(last_os_error());
  SourceStamp s;
  s.identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.modified_ns = ns_of(info.ftLastWriteTime);
  s.links = info.nNumberOfLinks;
  FILE_BASIC_INFO basic{};
  // The change time catches a rewrite that kept size and write time; some
  // file systems (and Wine) do not keep one, which then compares as 0.
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) s.changed_ns = ns_of(basic.ChangeTime);
  return s;
}


}  // namespace

// ---- source stamps, deletions --------------------------------------------------

Result<SourceStamp> stamp_of(File& file) { return stamp_of_handle(reinterpret_cast<HANDLE>(file.native_handle())); }

Result<SourceStamp> stamp_at(const std::string& path) {
  Handle h(CreateFileW(to_utf16(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return fail(last_os_error());
  return stamp_of_handle(h.get());
}

Result<bool> delete_if_unchanged(const std::string& path, const SourceStamp& copied) {
  {
    Handle h(open_name(to_utf16(path)));
    if (!h.valid()) return fail(last_os_error());
    auto info = info_of(h.get());
    if (!info) return fail(info.error());
    if (info->kind != TargetKind::file) return false;
    auto now = stamp_of_handle(h.get());
    if (!now) return fail(now.error());
    if (!unchanged_since(copied, *now)) return false;
  }
  if (auto deleted = delete_file(path); !deleted) return fail(deleted.error());
  return true;
}

Result<bool> remove_empty_folder(const std::string& path) {
  const std::wstring wide = to_utf16(path);
  if (RemoveDirectoryW(wide.c_str())) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_DIR_NOT_EMPTY) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // A read-only folder is removed too, as a tree removal would.
    SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (RemoveDirectoryW(wide.c_str())) return true;
    const DWORD again = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
    if (again == ERROR_DIR_NOT_EMPTY) return false;
    return fail(os_error(static_cast<int>(again)));
  }
  return fail(os_error(static_cast<int>(code)));
}

// ---- pending files ---------------------------------------------------------------

struct PendingFile::State {
  std::wstring temp;
  std::wstring target;
  std::optional<DWORD> existing_attributes;
  bool done = false;
};

class TargetTree::Impl {
 public:
  std::wstring root;
  std::vector<std::string> verified;  // the folder checked last
  std::string token = job_token();
  std::uint64_t counter = 0;

  std::wstring path_of(TargetParts parts) const {
    std::wstring path = root;
    for (const auto& part : parts) path = join(path, part);
    return path;
  }
  Result<FileIdentity> walk(TargetParts parts, bool create, bool* created_last = nullptr);
};

PendingFile::PendingFile(File file, std::unique_ptr<State> state, std::optional<FileIdentity> replaces)
    : file_(std::move(file)), state_(std::move(state)), replaces_(std::move(replaces)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() { abandon(); }

void PendingFile::abandon() {
  if (!state_ || state_->done) return;
  state_->done = true;
  (void)file_.close();
  DeleteFileW(state_->temp.c_str());
}

Status PendingFile::commit(std::optional<std::int64_t> modified_ns, bool durable, bool replace_existing) {
  const HANDLE h = reinterpret_cast<HANDLE>(file_.native_handle());
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  if (modified_ns) basic.LastWriteTime = ticks_of(*modified_ns);
  // The temporary file was hidden; the target gets the replaced file's
  // attributes, or those of any new file.
  basic.FileAttributes = state_->existing_attributes ? *state_->existing_attributes : FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return fail(last_os_error());
  if (durable && !FlushFileBuffers(h)) return fail(last_os_error());
  if (auto closed = file_.close(); !closed) return closed;

  DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
  if (state_->existing_attributes && replace_existing) flags |= MOVEFILE_REPLACE_EXISTING;
  if (MoveFileExW(state_->temp.c_str(), state_->target.c_str(), flags)) {
    state_->done = true;
    return {};
  }
  Error error = last_os_error();
  if (!replace_existing && (error.os_code == ERROR_ALREADY_EXISTS || error.os_code == ERROR_FILE_EXISTS)) {
    abandon();
    return fail(target_exists());
  }
  if (!state_->existing_attributes && (error.os_code == ERROR_ALREADY_EXISTS || error.os_code == ERROR_FILE_EXISTS)) {
    // Something appeared there since the file began: never a link.
    Handle there(open_name(state_->target));
    if (there.valid()) {
      if (!replace_existing) return fail(target_exists());
      auto info = info_of(there.get());
      if (info && info->kind == TargetKind::link) return fail(target_is_link());
    }
  }
  return fail(std::move(error));
}

// ---- the tree --------------------------------------------------------------------

Result<FileIdentity> TargetTree::Impl::walk(TargetParts parts, bool create, bool* created_last) {
  std::size_t i = 0;
  if (verified.size() <= parts.size() && std::equal(verified.begin(), verified.end(), parts.begin()))
    i = verified.size();
  // "." and ".." are not names an extended-length path resolves; refused
  // before any folder of the path is made.
  for (std::size_t k = i; k < parts.size(); ++k)
    if (!is_plain_name(parts[k], "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  std::wstring path = path_of(parts.first(i));
  std::optional<FileIdentity> last;
  for (; i < parts.size(); ++i) {
    path = join(path, parts[i]);
    Handle h(open_name(path));
    if (!h.valid()) {
      const DWORD code = GetLastError();
      if (!create || (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)) return fail(os_error(static_cast<int>(code)));
      if (CreateDirectoryW(path.c_str(), nullptr)) {
        if (created_last && i + 1 == parts.size()) *created_last = true;
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return fail(last_os_error());
      }
      Handle made(open_name(path));
      if (!made.valid()) return fail(last_os_error());
      auto info = info_of(made.get());
      if (!info) return fail(info.error());
      if (info->kind == TargetKind::link) return fail(target_is_link());
      if (info->kind != TargetKind::folder) return fail(os_error(ERROR_ALREADY_EXISTS));
      last = info->identity;
      continue;
    }
    auto info = info_of(h.get());
    if (!info) return fail(info.error());
    if (info->kind == TargetKind::link) return fail(target_is_link());
    if (info->kind != TargetKind::folder) return fail(os_error(ERROR_ALREADY_EXISTS));
    last = info->identity;
  }
  verified.assign(parts.begin(), parts.end());
  if (last) return *last;
  Handle h(open_name(path));
  if (!h.valid()) return fail(last_os_error());
  auto info = info_of(h.get());
  if (!info) return fail(info.error());
  return info->identity;
}

TargetTree::TargetTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TargetTree::TargetTree(TargetTree&&) noexcept = default;
TargetTree& TargetTree::operator=(TargetTree&&) noexcept = default;
TargetTree::~TargetTree() = default;

Result<TargetTree> TargetTree::open(const std::string& root, bool /*unnamed_files: POSIX only*/) {
  auto impl = std::make_unique<Impl>();
  impl->root = to_utf16(root);
  // "\\?\C:\" keeps its separator; deeper names lose trailing ones.
  while (impl->root.size() > 7 && (impl->root.back() == L'\\' || impl->root.back() == L'/')) impl->root.pop_back();
  // The root as named, links included: the user's choice. It must be a folder.
  const DWORD attributes = GetFileAttributesW((impl->root + L"\\").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(last_os_error());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(os_error(ERROR_DIRECTORY));
  return TargetTree(std::move(impl));
}

Result<TargetTree::Folder> TargetTree::create_folders(TargetParts folder, std::uint32_t /*mode: POSIX only*/) {
  bool created = false;
  auto identity = impl_->walk(folder, true, &created);
  if (!identity) return fail(identity.error());
  return Folder{*identity, created};
}

Result<PendingFile> TargetTree::begin_file(TargetParts folder, const std::string& name, std::uint32_t /*mode*/,
                                           bool replace_existing) {
  if (!is_plain_name(name, "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  if (auto checked = impl_->walk(folder, false); !checked) return fail(checked.error());
  auto state = std::make_unique<PendingFile::State>();
  const std::wstring folder_path = impl_->path_of(folder);
  state->target = join(folder_path, name);

  std::optional<FileIdentity> replaces;
  {
    Handle there(open_name(state->target));
    if (there.valid()) {
      if (!replace_existing) return fail(target_exists());
      auto info = info_of(there.get());
      if (!info) return fail(info.error());
      if (info->kind == TargetKind::link) return fail(target_is_link());
      // Opening a folder for writing is refused as access denied.
      if (info->kind == TargetKind::folder) return fail(os_error(ERROR_ACCESS_DENIED));
      // A target we could not have opened for writing (read-only) stays refused.
      Handle writable(open_name(state->target, GENERIC_WRITE));
      if (!writable.valid()) return fail(last_os_error());
      state->existing_attributes = info->attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
      replaces = info->identity;
    } else if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) {
      return fail(os_error(static_cast<int>(code)));
    }
  }

  for (int attempt = 0;; ++attempt) {
    state->temp = join(folder_path, temporary_name(impl_->token, impl_->counter++));
    HANDLE h = CreateFileW(state->temp.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE)
      return PendingFile(File(reinterpret_cast<std::intptr_t>(h)), std::move(state), replaces);
    if (GetLastError() != ERROR_FILE_EXISTS || attempt == 8) return fail(last_os_error());
  }
}

Status TargetTree::finish_folder(TargetParts folder, std::int64_t modified_ns,
                                 std::optional<std::uint32_t> /*created_mode: POSIX only*/) {
  if (folder.empty()) return {};  // the destination itself is the user's
  Handle h(open_name(impl_->path_of(folder), FILE_WRITE_ATTRIBUTES));
  if (!h.valid()) return fail(last_os_error());
  const LARGE_INTEGER ticks = ticks_of(modified_ns);
  FILETIME written{ticks.LowPart, static_cast<DWORD>(ticks.HighPart)};
  if (!SetFileTime(h.get(), nullptr, nullptr, &written)) return fail(last_os_error());
  return {};
}

Result<bool> TargetTree::remove_folder_if_empty(TargetParts folder, const FileIdentity& made) {
  if (folder.empty()) return false;  // the destination itself is the user's
  if (auto checked = impl_->walk(folder.first(folder.size() - 1), false); !checked) {
    const int code = checked.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || is_target_is_link(checked.error())) return false;
    return fail(checked.error());
  }
  // Deleted through the handle that was checked: a junction put there since
  // is never what goes.
  Handle h(open_name(impl_->path_of(folder), DELETE | FILE_READ_ATTRIBUTES));
  if (!h.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    return fail(os_error(static_cast<int>(code)));
  }
  auto info = info_of(h.get());
  if (!info) return fail(info.error());
  if (info->kind != TargetKind::folder || !(info->identity == made)) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof disposition)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_DIR_NOT_EMPTY) return false;
  return fail(os_error(static_cast<int>(code)));
}

// Each file of a move was flushed before it took its target's place.
Status TargetTree::make_durable() { return {}; }

std::string TargetTree::below_text(TargetParts parts) { return below_text_of(parts, '\\'); }

}  // namespace ondaria::fs
