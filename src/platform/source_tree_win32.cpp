// The source on Windows. The top-level folder is held open, and every folder
// and file below it is opened through its parent's handle, one name at a
// time and as the name itself (FILE_OPEN_REPARSE_POINT), then checked on the
// opened handle: a symbolic link, a junction or another file where the
// listing saw this one is refused. The folders from the top to the one
// reached last are held (handles are plentiful on Windows), so the next one
// reuses the part of the way they share.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "platform/handles_win32.hpp"
#include "platform/reparse_rule.hpp"
#include "platform/source_tree.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

EntryKind kind_of(DWORD attributes, DWORD reparse_tag) {
  if (is_name_surrogate_link(attributes, reparse_tag)) return EntryKind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

struct Found {
  EntryKind kind;
  FileIdentity identity;
};

// What an open handle is, as itself.
Result<Found> found_at(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(last_os_error());
  return Found{kind_of(tag.FileAttributes, tag.ReparseTag),
               FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}};
}

// Opens `name` below `folder` as itself and checks it is still what the
// listing saw. A failure to open it as a folder or file is told apart from
// the entry having become something else by a second look at the name.
Result<UniqueHandle> open_checked(HANDLE folder, const std::wstring& name, EntryKind kind,
                                  const FileIdentity& expected, ACCESS_MASK access, ULONG options) {
  // A link or device is opened as whatever it is: a folder link has the
  // folder's shape, a file link the file's.
  const ULONG shape = kind == EntryKind::folder ? FILE_DIRECTORY_FILE
                      : kind == EntryKind::file ? FILE_NON_DIRECTORY_FILE
                                                : 0;
  auto opened = open_below(folder, name, access, FILE_OPEN, options | shape | FILE_OPEN_REPARSE_POINT);
  if (!opened) {
    auto there = open_below(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (there) {
      auto found = found_at(there->get());
      if (found && (found->kind != kind || !(found->identity == expected))) return fail(source_changed());
    }
    return fail(opened.error());
  }
  auto found = found_at(opened->get());
  if (!found) return fail(found.error());
  if (found->kind != kind || !(found->identity == expected)) return fail(source_changed());
  return opened;
}

}  // namespace

class SourceTree::Impl {
 public:
  std::string root_path;
  SourceEntry root;
  UniqueHandle root_handle;  // the top-level folder; unset for a file
  std::shared_ptr<const SourceNode> root_node;
  // The folders from below the root to the one reached last, and their handles.
  std::vector<std::shared_ptr<const SourceNode>> chain;
  std::vector<UniqueHandle> handles;

  Result<HANDLE> reach(const std::shared_ptr<const SourceNode>& node);
};

Result<HANDLE> SourceTree::Impl::reach(const std::shared_ptr<const SourceNode>& node) {
  if (!root_handle.valid()) return fail(os_error(ERROR_DIRECTORY));
  if (!node) return fail(os_error(ERROR_INVALID_PARAMETER));
  if (node == root_node) {
    chain.clear();
    handles.clear();
    return root_handle.get();
  }
  if (!chain.empty() && chain.back() == node) return handles.back().get();
  std::vector<std::shared_ptr<const SourceNode>> path;
  for (auto n = node; n != root_node; n = n->parent) {
    if (!n) return fail(os_error(ERROR_INVALID_PARAMETER));  // a folder of another tree
    path.push_back(n);
  }
  std::reverse(path.begin(), path.end());
  std::size_t kept = 0;
  while (kept < chain.size() && kept < path.size() && chain[kept] == path[kept]) ++kept;
  chain.resize(kept);
  handles.resize(kept);
  for (std::size_t i = kept; i < path.size(); ++i) {
    const HANDLE parent = handles.empty() ? root_handle.get() : handles.back().get();
    auto opened = open_checked(parent, to_utf16(path[i]->name), EntryKind::folder, path[i]->identity, kFolderAccess, 0);
    if (!opened) return fail(opened.error());
    chain.push_back(path[i]);
    handles.push_back(std::move(*opened));
  }
  return handles.empty() ? root_handle.get() : handles.back().get();
}

SourceTree::SourceTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceTree::SourceTree(SourceTree&&) noexcept = default;
SourceTree& SourceTree::operator=(SourceTree&&) noexcept = default;
SourceTree::~SourceTree() = default;

Result<SourceTree> SourceTree::open(const std::string& root) {
  // The top-level source as named, links followed: the user's choice.
  UniqueHandle h(CreateFileW(to_utf16(root).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return fail(last_os_error());
  auto impl = std::make_unique<Impl>();
  impl->root_path = root;
  impl->root.identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  impl->root.kind = kind_of(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), 0);
  if (impl->root.kind == EntryKind::file)
    impl->root.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (impl->root.kind == EntryKind::folder) {
    // The same folder, now with the right to list it.
    UniqueHandle folder(ReOpenFile(h.get(), kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
    if (!folder.valid()) return fail(last_os_error());
    impl->root_handle = std::move(folder);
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
  auto held = impl_->reach(folder.node_);
  if (!held) return fail(held.error());
  // A handle of its own: the listing's place is kept in the handle.
  UniqueHandle h(ReOpenFile(*held, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) return fail(last_os_error());
  auto stamp = stamp_of_handle(h.get());
  if (!stamp) return fail(stamp.error());
  if (!(stamp->identity == folder.node_->identity)) return fail(source_changed());
  SourceListing listing{*stamp, {}};
  const std::uint64_t volume = stamp->identity.volume;

  std::vector<std::byte> buffer(64 * 1024);
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(h.get(), first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                      buffer.data(), static_cast<DWORD>(buffer.size()))) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      return fail(os_error(static_cast<int>(code)));
    }
    for (std::size_t offset = 0;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        // EaSize holds the reparse tag when the reparse-point attribute is set.
        SourceEntry entry{to_utf8(name), kind_of(e->FileAttributes, e->EaSize),
                          FileIdentity{volume, static_cast<std::uint64_t>(static_cast<DWORD>(e->FileId.HighPart)),
                                       static_cast<std::uint64_t>(e->FileId.LowPart)},
                          static_cast<std::uint64_t>(e->EndOfFile.QuadPart)};
        if (entry.kind != EntryKind::file) entry.size = 0;
        if (e->FileId.QuadPart == 0) {
          // A file system that lists no ids: the entry's own handle says.
          auto there = open_below(h.get(), name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
          auto found = there ? found_at(there->get()) : Result<Found>(fail(there.error()));
          if (!found) return fail(found.error());
          entry.identity = found->identity;
        }
        listing.entries.push_back(std::move(entry));
      }
      if (e->NextEntryOffset == 0) break;
      offset += e->NextEntryOffset;
    }
  }
  return listing;
}

Result<File> SourceTree::open_file(const SourceFile& file, SourceStamp& stamp) {
  auto opened = open_file(file);
  if (!opened) return opened;
  auto now = stamp_of(*opened);
  if (!now) return fail(now.error());
  stamp = *now;
  return opened;
}

Result<File> SourceTree::open_file(const SourceFile& file) {
  if (!file.folder_.node_) {
    // Named by the user: links followed.
    UniqueHandle h(CreateFileW(to_utf16(impl_->root_path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) return fail(last_os_error());
    auto found = found_at(h.get());
    if (!found) return fail(found.error());
    if (found->kind != EntryKind::file || !(found->identity == file.identity_)) return fail(source_changed());
    return File(reinterpret_cast<std::intptr_t>(h.release()));
  }
  auto folder = impl_->reach(file.folder_.node_);
  if (!folder) return fail(folder.error());
  auto opened = open_checked(*folder, to_utf16(file.name_), EntryKind::file, file.identity_, GENERIC_READ,
                             FILE_SEQUENTIAL_ONLY);
  if (!opened) return fail(opened.error());
  return File(reinterpret_cast<std::intptr_t>(opened->release()));
}

Result<bool> SourceTree::delete_if_unchanged(const SourceFile& file, const SourceStamp& copied) {
  if (!file.folder_.node_) return fs::delete_if_unchanged(impl_->root_path, copied);
  auto folder = impl_->reach(file.folder_.node_);
  if (!folder) return fail(folder.error());
  // The file checked is the file deleted: one handle for both.
  auto h = open_below(*folder, to_utf16(file.name_), DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                      FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE);
  if (!h) return fail(h.error());
  auto found = found_at(h->get());
  if (!found) return fail(found.error());
  if (found->kind != EntryKind::file) return false;
  auto now = stamp_of_handle(h->get());
  if (!now) return fail(now.error());
  if (!unchanged_since(copied, *now)) return false;
  if (auto deleted = delete_through(h->get(), true); !deleted) return fail(deleted.error());
  return true;
}

Result<bool> SourceTree::remove_empty_folder(const SourceFolder& folder) {
  const auto& node = folder.node_;
  if (!node) return fail(os_error(ERROR_INVALID_PARAMETER));
  if (!node->parent) return fs::remove_empty_folder(impl_->root_path);
  auto parent = impl_->reach(node->parent);
  if (!parent) return fail(parent.error());
  auto h = open_checked(*parent, to_utf16(node->name), EntryKind::folder, node->identity, DELETE | FILE_READ_ATTRIBUTES,
                        0);
  if (!h) return fail(h.error());
  // Through its own handle: whatever bears its name by then is not touched.
  if (auto deleted = delete_through(h->get(), true); !deleted) {
    if (deleted.error().os_code == ERROR_DIR_NOT_EMPTY) return false;
    return fail(deleted.error());
  }
  return true;
}

namespace {

// The top-level name as itself, for its deletion: a link is opened as the link.
Result<UniqueHandle> open_as_named(const std::string& path, ACCESS_MASK access) {
  UniqueHandle h(CreateFileW(to_utf16(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail(last_os_error());
  return h;
}

}  // namespace

Result<SourceEntry> entry_as_named(const std::string& path) {
  auto h = open_as_named(path, FILE_READ_ATTRIBUTES);
  if (!h) return fail(h.error());
  auto found = found_at(h->get());
  if (!found) return fail(found.error());
  SourceEntry entry{std::string(), found->kind, found->identity, 0};
  LARGE_INTEGER size{};
  if (found->kind == EntryKind::file && GetFileSizeEx(h->get(), &size)) entry.size = static_cast<std::uint64_t>(size.QuadPart);
  return entry;
}

Status remove_unfollowed(const std::string& path) {
  // Through the link's own handle: the deletion removes the reparse point, never its target.
  auto h = open_as_named(path, DELETE | FILE_READ_ATTRIBUTES);
  if (!h) return fail(h.error());
  auto found = found_at(h->get());
  if (!found) return fail(found.error());
  if (found->kind != EntryKind::link && found->kind != EntryKind::other) return fail(source_changed());
  return delete_through(h->get(), true);
}

Status SourceTree::remove_entry(const SourceFolder& folder, const SourceEntry& entry) {
  if (entry.kind == EntryKind::folder) return fail(source_changed());
  auto parent = impl_->reach(folder.node_);
  if (!parent) return fail(parent.error());
  // The entry checked is the entry deleted: one handle, opened as the name
  // itself, for both. A file another program holds without sharing its
  // deletion fails here, alone.
  auto h = open_checked(*parent, to_utf16(entry.name), entry.kind, entry.identity, DELETE | FILE_READ_ATTRIBUTES, 0);
  if (!h) return fail(h.error());
  return delete_through(h->get(), true);
}

Result<bool> SourceTree::remove_emptied_folder(const SourceFolder& folder) {
  // Windows lets a folder's content go whatever its read-only attribute says.
  return remove_empty_folder(folder);
}

Status SourceTree::remove_root_file() {
  if (impl_->root.kind != EntryKind::file) return fail(source_changed());
  auto h = open_as_named(impl_->root_path, DELETE | FILE_READ_ATTRIBUTES);
  if (!h) return fail(h.error());
  auto found = found_at(h->get());
  if (!found) return fail(found.error());
  if (found->kind != EntryKind::file || !(found->identity == impl_->root.identity)) return fail(source_changed());
  return delete_through(h->get(), true);
}

Result<SourceEntry> SourceTree::look(const SourceFolder& folder, const std::string& name) {
  auto parent = impl_->reach(folder.node_);
  if (!parent) return fail(parent.error());
  auto h = open_below(*parent, to_utf16(name), FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (!h) return fail(h.error());
  auto found = found_at(h->get());
  if (!found) return fail(found.error());
  SourceEntry entry{name, found->kind, found->identity, 0};
  if (found->kind == EntryKind::file) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h->get(), &size)) entry.size = static_cast<std::uint64_t>(size.QuadPart);
  }
  return entry;
}

}  // namespace ondaria::fs
