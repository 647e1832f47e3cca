// The destination on Windows. The root is held open, and every folder below
// it is opened through its parent's handle, one name at a time and as the
// name itself (FILE_OPEN_REPARSE_POINT), then checked: a symbolic link or
// junction met there is refused. Files are created in, renamed into and
// removed from those checked handles only, never by path, so a link swapped
// in above them after the check leads nothing outside (as openat chains do on
// POSIX).
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "platform/handle_rules.hpp"
#include "platform/handles_win32.hpp"
#include "platform/reparse_rule.hpp"
#include "platform/target_names.hpp"
#include "platform/target_tree.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {
namespace {

using SharedHandle = std::shared_ptr<UniqueHandle>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;
// A folder is held only to look names up in it and ask about it: writing
// into it needs no right on the folder's handle, so a folder we may add to
// but not list is still written into.
constexpr ACCESS_MASK kFolderAccess = FILE_READ_ATTRIBUTES;
// The temporary file is written, renamed and, when abandoned, deleted through
// its one handle.
constexpr ACCESS_MASK kTemporaryAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES;

LARGE_INTEGER ticks_of(std::int64_t ns) {
  LARGE_INTEGER ticks;
  ticks.QuadPart = ns / 100 + kEpochTicks;
  return ticks;
}

struct NameInfo {
  TargetKind kind;
  DWORD attributes;
  FileIdentity identity;
};

// Two queries on one handle, so both answers concern the same object: the first yields the reparse
// tag that tells a link from other kinds, the second the volume serial and file index that make up
// the identity.
Result<NameInfo> info_of(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(last_os_error());
  return NameInfo{target_kind(tag.FileAttributes, tag.ReparseTag), tag.FileAttributes,
                  FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}};
}

// The entry `name` in the folder `folder` holds, as itself: never what a
// link there points to.
Result<UniqueHandle> open_entry(HANDLE folder, const std::wstring& name, ACCESS_MASK access = FILE_READ_ATTRIBUTES) {
  return open_below(folder, name, access, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
}

// Enters the folder `name` in `parent`, creating it when missing and asked
// to. What is entered is checked on the very handle later names are looked
// up in: a link is refused, a file in the way is the system's "exists".
Result<UniqueHandle> enter_folder(HANDLE parent, const std::wstring& name, bool create, bool* created) {
  auto opened = open_entry(parent, name, kFolderAccess);
  if (!opened && create && opened.error().os_code == ERROR_FILE_NOT_FOUND) {
    opened = open_below(parent, name, kFolderAccess, FILE_CREATE, FILE_DIRECTORY_FILE);
    if (opened) {
      if (created) *created = true;
    } else if (opened.error().os_code == ERROR_ALREADY_EXISTS) {
      opened = open_entry(parent, name, kFolderAccess);  // made meanwhile by someone else
    }
  }
  if (!opened) return fail(opened.error());
  auto info = info_of(opened->get());
  if (!info) return fail(info.error());
  if (info->kind == TargetKind::link) return fail(target_is_link());
  if (info->kind != TargetKind::folder) return fail(os_error(ERROR_ALREADY_EXISTS));
  return opened;
}

bool is_taken(const Error& error) {
  return error.os_code == ERROR_ALREADY_EXISTS || error.os_code == ERROR_FILE_EXISTS;
}

}  // namespace

// ---- source stamps, deletions --------------------------------------------------

Result<SourceStamp> stamp_of(File& file) { return stamp_of_handle(reinterpret_cast<HANDLE>(file.native_handle())); }

Result<SourceStamp> stamp_at(const std::string& path) {
  UniqueHandle h(CreateFileW(to_utf16(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return fail(last_os_error());
  return stamp_of_handle(h.get());
}

Result<bool> delete_if_unchanged(const std::string& path, const SourceStamp& copied) {
  // The file checked is the file deleted: one handle for both.
  UniqueHandle h(CreateFileW(to_utf16(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail(last_os_error());
  auto info = info_of(h.get());
  if (!info) return fail(info.error());
  if (info->kind != TargetKind::file) return false;
  auto now = stamp_of_handle(h.get());
  if (!now) return fail(now.error());
  if (!unchanged_since(copied, *now)) return false;
  if (auto deleted = delete_through(h.get(), true); !deleted) return fail(deleted.error());
  return true;
}

Result<bool> remove_empty_folder(const std::string& path) {
  const std::wstring wide = to_utf16(path);
  if (RemoveDirectoryW(wide.c_str())) return true;
  // Kept at once, because the attribute query below may overwrite the thread's last error, and the
  // final return still has to report this one.
  const DWORD code = GetLastError();
  if (code == ERROR_DIR_NOT_EMPTY) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // A read-only folder is removed too, as a tree removal would.
    SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (RemoveDirectoryW(wide.c_str())) return true;
    // Saved before the attributes are put back, since that call can change the last error. A
    // folder that could not be removed becomes read-only again.
    const DWORD again = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
    if (again == ERROR_DIR_NOT_EMPTY) return false;
    return fail(os_error(static_cast<int>(again)));
  }
  return fail(os_error(static_cast<int>(code)));
}

// ---- pending files ---------------------------------------------------------------

struct PendingFile::State {
  SharedHandle folder;  // checked; the file is named, renamed and removed in it
  std::wstring name;
  // Set when begin_file found a file at the target. Empty means the name was free, and commit then
  // moves without permission to replace.
  std::optional<DWORD> existing_attributes;
  // True once commit has moved the temporary file or abandon has given it up; from then on abandon
  // does nothing.
  bool done = false;
};

class TargetTree::Impl {
 public:
  SharedHandle root;
  // The folder entered last: its names below the root and the handle of each
  // folder on the way, outermost first, so the next folder reuses the part
  // they share.
  std::vector<std::string> chain_names;
  std::vector<SharedHandle> chain;
  std::string token = job_token();
  std::atomic<std::uint64_t> counter{0};  // files are begun on several threads
  std::optional<ProcessMark> self = own_process_mark();  // named in every temporary name
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> swept;  // folders cleared of leftovers
  std::weak_ptr<UniqueHandle> swept_last;  // not held: an open folder could not be removed

  Result<SharedHandle> walk(TargetParts parts, bool create, bool* created_last = nullptr);
  void remove_leftovers(const SharedHandle& folder);
};

PendingFile::PendingFile(File file, std::unique_ptr<State> state, std::optional<FileIdentity> replaces)
    : file_(std::move(file)), state_(std::move(state)), replaces_(std::move(replaces)) {}
// Moving leaves the source with a null state_, which abandon tests first, so only the new owner
// removes the temporary file.
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() { abandon(); }

void PendingFile::abandon() {
  if (!state_ || state_->done) return;
  state_->done = true;
  // Through its own handle: whatever now bears its name is not touched.
  if (file_.is_open()) (void)delete_through(reinterpret_cast<HANDLE>(file_.native_handle()), false);
  (void)file_.close();
}

Status PendingFile::commit(std::optional<std::int64_t> modified_ns, bool durable, bool replace_existing) {
  const HANDLE h = reinterpret_cast<HANDLE>(file_.native_handle());
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  if (modified_ns) basic.LastWriteTime = ticks_of(*modified_ns);
  // The temporary file was hidden; the target gets the replaced file's
  // attributes, or those of any new file.
  basic.FileAttributes = state_->existing_attributes ? *state_->existing_attributes : FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return fail(last_os_error());
  // Whole on the disk before it bears the target's name.
  if (durable && !FlushFileBuffers(h)) return fail(last_os_error());

  const HANDLE folder = state_->folder->get();
  const bool replace = rename_replaces(replace_existing, state_->existing_attributes.has_value());
  auto renamed = rename_through(h, folder, state_->name, replace);
  if (renamed) {
    state_->done = true;
    return file_.close();
  }
  if (!is_taken(renamed.error())) return renamed;
  bool there_is_link = false;
  if (replace_existing) {
    if (auto there = open_entry(folder, state_->name)) {
      auto info = info_of(there->get());
      there_is_link = info && info->kind == TargetKind::link;
    }
  }
  switch (taken_name(replace_existing, there_is_link)) {
    case TakenName::target_exists:
      abandon();
      return fail(target_exists());
    case TakenName::link_refused: return fail(target_is_link());
    case TakenName::system_error: break;
  }
  return renamed;
}

// ---- the tree --------------------------------------------------------------------

// The temporary files a killed job left in `folder` go the first time this
// tree writes there: only files bearing our temporary name whose writer has
// certainly ended, each checked and deleted through one handle opened as
// itself, so a link or folder of that name is never what goes. A folder we
// may not list keeps them.
void TargetTree::Impl::remove_leftovers(const SharedHandle& held) {
  // Files of one folder come one after another: one look per folder.
  if (!self || swept_last.lock() == held) return;
  swept_last = held;
  const HANDLE folder = held->get();
  auto info = info_of(folder);
  if (!info) return;
  const FileIdentity& id = info->identity;
  if (!swept.emplace(id.volume, id.file_id_high, id.file_id_low).second) return;
  UniqueHandle listed(ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!listed.valid()) return;
  std::vector<std::pair<std::wstring, ProcessMark>> candidates;
  alignas(8) std::byte buffer[64 * 1024];
  while (GetFileInformationByHandleEx(listed.get(), FileIdBothDirectoryInfo, buffer, sizeof buffer)) {
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
      if (!(entry->FileAttributes & skip))
        if (auto writer = temporary_name_writer(to_utf8(name))) candidates.emplace_back(name, *writer);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  for (const auto& [name, writer] : candidates) {
    if (!has_ended(writer, *self)) continue;
    auto h = open_entry(folder, name, DELETE | FILE_READ_ATTRIBUTES);
    if (!h) continue;
    auto found = info_of(h->get());
    if (!found || found->kind != TargetKind::file) continue;
    (void)delete_through(h->get(), false);
  }
}

Result<SharedHandle> TargetTree::Impl::walk(TargetParts parts, bool create, bool* created_last) {
  std::size_t kept = 0;
  while (kept < chain.size() && kept < parts.size() && chain_names[kept] == parts[kept]) ++kept;
  // "." and ".." are not names a folder holds; refused before any folder of
  // the path is made.
  for (std::size_t k = kept; k < parts.size(); ++k)
    if (!is_plain_name(parts[k], "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  chain_names.resize(kept);
  chain.resize(kept);
  SharedHandle current = kept > 0 ? chain.back() : root;
  for (std::size_t i = kept; i < parts.size(); ++i) {
    bool created = false;
    auto entered = enter_folder(current->get(), to_utf16(parts[i]), create, &created);
    if (!entered) return fail(entered.error());
    if (created && created_last && i + 1 == parts.size()) *created_last = true;
    // A folder made just now holds nothing left by anyone.
    if (created)
      if (auto info = info_of(entered->get()))
        swept.emplace(info->identity.volume, info->identity.file_id_high, info->identity.file_id_low);
    current = std::make_shared<UniqueHandle>(std::move(*entered));
    chain_names.push_back(parts[i]);
    chain.push_back(current);
  }
  return current;
}

TargetTree::TargetTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TargetTree::TargetTree(TargetTree&&) noexcept = default;
TargetTree& TargetTree::operator=(TargetTree&&) noexcept = default;
TargetTree::~TargetTree() = default;

Result<TargetTree> TargetTree::open(const std::string& root, bool /*unnamed_files: POSIX only*/) {
  std::wstring path = to_utf16(root);
  // "\\?\C:\" keeps its separator; deeper names lose trailing ones.
  while (path.size() > 7 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  // The root as named, links included: the user's choice. It must be a folder.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(last_os_error());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(os_error(ERROR_DIRECTORY));
  UniqueHandle h(CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return fail(last_os_error());
  auto info = info_of(h.get());
  if (!info) return fail(info.error());
  if (!(info->attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(os_error(ERROR_DIRECTORY));
  auto impl = std::make_unique<Impl>();
  impl->root = std::make_shared<UniqueHandle>(std::move(h));
  return TargetTree(std::move(impl));
}

Result<TargetTree::Folder> TargetTree::create_folders(TargetParts folder, std::uint32_t /*mode: POSIX only*/) {
  bool created = false;
  auto handle = impl_->walk(folder, true, &created);
  if (!handle) return fail(handle.error());
  auto info = info_of((*handle)->get());
  if (!info) return fail(info.error());
  return Folder{info->identity, created};
}

Result<PendingFile> TargetTree::begin_file(TargetParts folder, const std::string& name, std::uint32_t mode,
                                           bool replace_existing) {
  auto entered = enter(folder);
  if (!entered) return fail(entered.error());
  return begin_file_in(*entered, name, mode, replace_existing);
}

Result<TargetFolder> TargetTree::enter(TargetParts folder) {
  auto held = impl_->walk(folder, false);
  if (!held) return fail(held.error());
  impl_->remove_leftovers(*held);
  TargetFolder entered;
  entered.handle_ = *held;
  return entered;
}

Result<PendingFile> TargetTree::begin_file_in(const TargetFolder& folder, const std::string& name,
                                              std::uint32_t /*mode*/, bool replace_existing) {
  if (!is_plain_name(name, "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  const SharedHandle held = std::static_pointer_cast<UniqueHandle>(folder.handle_);
  const HANDLE dir = held->get();
  auto state = std::make_unique<PendingFile::State>();
  state->folder = held;
  state->name = to_utf16(name);

  std::optional<FileIdentity> replaces;
  if (auto there = open_entry(dir, state->name)) {
    if (!replace_existing) return fail(target_exists());
    auto info = info_of(there->get());
    if (!info) return fail(info.error());
    if (info->kind == TargetKind::link) return fail(target_is_link());
    // Opening a folder for writing is refused as access denied.
    if (info->kind == TargetKind::folder) return fail(os_error(ERROR_ACCESS_DENIED));
    // A target we could not have opened for writing (read-only) stays refused.
    if (auto writable = open_entry(dir, state->name, GENERIC_WRITE); !writable) return fail(writable.error());
    state->existing_attributes = info->attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    replaces = info->identity;
  } else if (there.error().os_code != ERROR_FILE_NOT_FOUND) {
    return fail(there.error());
  }

  for (int attempt = 0;; ++attempt) {
    const std::wstring temp = to_utf16(temporary_name(impl_->self, impl_->token, impl_->counter.fetch_add(1)));
    auto made = open_below(dir, temp, kTemporaryAccess, FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_HIDDEN);
    if (made) return PendingFile(File(reinterpret_cast<std::intptr_t>(made->release())), std::move(state), replaces);
    if (!is_taken(made.error()) || attempt == 8) return fail(made.error());
  }
}

Result<std::optional<EntryKind>> TargetTree::entry_kind(TargetParts folder, const std::string& name) {
  if (!is_plain_name(name, "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  auto held = impl_->walk(folder, false);
  if (!held) return fail(held.error());
  auto there = open_entry((*held)->get(), to_utf16(name));
  if (!there) {
    const int code = there.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return fail(there.error());
  }
  auto info = info_of(there->get());
  if (!info) return fail(info.error());
  switch (info->kind) {
    case TargetKind::link: return EntryKind::link;
    case TargetKind::folder: return EntryKind::folder;
    case TargetKind::file: break;
  }
  return EntryKind::file;
}

Status TargetTree::finish_folder(TargetParts folder, std::int64_t modified_ns,
                                 std::optional<std::uint32_t> /*created_mode: POSIX only*/) {
  if (folder.empty()) return {};  // the destination itself is the user's
  auto held = impl_->walk(folder, false);
  if (!held) return fail(held.error());
  // The checked folder itself, opened again for its time: no name is looked up.
  UniqueHandle h(ReOpenFile((*held)->get(), FILE_WRITE_ATTRIBUTES, kShareAll,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) return fail(last_os_error());
  const LARGE_INTEGER ticks = ticks_of(modified_ns);
  FILETIME written{ticks.LowPart, static_cast<DWORD>(ticks.HighPart)};
  if (!SetFileTime(h.get(), nullptr, nullptr, &written)) return fail(last_os_error());
  return {};
}

Result<bool> TargetTree::remove_folder_if_empty(TargetParts folder, const FileIdentity& made) {
  if (folder.empty()) return false;  // the destination itself is the user's
  auto parent = impl_->walk(folder.first(folder.size() - 1), false);
  if (!parent) {
    const int code = parent.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || is_target_is_link(parent.error())) return false;
    return fail(parent.error());
  }
  // Opened below the checked parent and deleted through that handle: a
  // junction put there since is never what goes.
  auto h = open_entry((*parent)->get(), to_utf16(folder.back()), DELETE | FILE_READ_ATTRIBUTES);
  if (!h) {
    const int code = h.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    return fail(h.error());
  }
  auto info = info_of(h->get());
  if (!info) return fail(info.error());
  if (info->kind != TargetKind::folder || !(info->identity == made)) return false;
  if (auto deleted = delete_through(h->get(), false); !deleted) {
    if (deleted.error().os_code == ERROR_DIR_NOT_EMPTY) return false;
    return fail(deleted.error());
  }
  return true;
}

Result<std::optional<SourceStamp>> TargetTree::placed_file(TargetParts folder, const std::string& name) {
  if (!is_plain_name(name, "\\/")) return fail(os_error(ERROR_INVALID_NAME));
  auto held = impl_->walk(folder, false);
  if (!held) {
    const int code = held.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_ALREADY_EXISTS ||
        code == ERROR_DELETE_PENDING || is_target_is_link(held.error()))
      return std::optional<SourceStamp>();
    return fail(held.error());
  }
  auto there = open_entry((*held)->get(), to_utf16(name));
  if (!there) {
    const int code = there.error().os_code;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DELETE_PENDING)
      return std::optional<SourceStamp>();
    return fail(there.error());
  }
  auto info = info_of(there->get());
  if (!info) return fail(info.error());
  if (info->kind != TargetKind::file) return std::optional<SourceStamp>();
  auto stamp = stamp_of_handle(there->get());
  if (!stamp) return fail(stamp.error());
  return std::optional<SourceStamp>(*stamp);
}

// Each file of a move was flushed before it took its target's place.
Status TargetTree::make_durable() { return {}; }

std::string TargetTree::below_text(TargetParts parts) { return below_text_of(parts, '\\'); }

}  // namespace ondaria::fs
