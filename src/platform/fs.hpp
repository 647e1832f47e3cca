#pragma once
// The file-system calls the core may make. Every path given here is already in
// the form the system wants (see paths/long_path.hpp): the extended-length form
// on Windows, the absolute path on POSIX. Implemented by fs_posix.cpp / fs_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace ondaria::fs {

// A link is a symbolic link on POSIX; on Windows a reparse point whose tag is a
// name surrogate (symbolic links and junctions).
enum class EntryKind { file, folder, link, other };

struct Attributes {
  EntryKind kind = EntryKind::other;  // never `link` when links are followed
  std::uint64_t size = 0;             // bytes, for files
  bool read_only = false;
};

// Who a file is, independent of how it is named: volume + file id on Windows,
// device + inode on POSIX.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file_id_high = 0;
  std::uint64_t file_id_low = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Attributes of what the path names, links followed.
Result<Attributes> attributes(const std::string& path);
// Identity of what the path names, links followed.
Result<FileIdentity> identity(const std::string& path);
// Identities of the folder the path names (links followed) and of every folder
// above it where it really lies, up to the root: the folder first. Decides
// whether one folder is inside another whatever names, links or drive
// mappings lead to them.
Result<std::vector<FileIdentity>> identity_chain(const std::string& path);

struct DirEntry {
  std::string name;   // the entry's own name, no folder part
  EntryKind kind;     // of the entry itself: links are not followed
};

// Walks one folder in the order the system gives; "." and ".." are never returned.
class FolderListing {
 public:
  class Impl;
  explicit FolderListing(std::unique_ptr<Impl> impl);
  FolderListing(FolderListing&&) noexcept;
  FolderListing& operator=(FolderListing&&) noexcept;
  ~FolderListing();
  // The next entry, nothing at the end, or the error of reading it.
  Result<std::optional<DirEntry>> next();
  // Attributes of an entry of this folder, links followed; cheaper than a
  // look-up by its whole name (on Windows the listing itself carries them).
  Result<Attributes> attributes_of(const DirEntry& entry);

 private:
  std::unique_ptr<Impl> impl_;
};

Result<FolderListing> list_folder(const std::string& path);

// An open file; closed by its destructor. Opened with full sharing on Windows.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Up to buffer.size() bytes; 0 at the end of the file.
  Result<std::size_t> read(std::span<std::byte> buffer);
  // Up to buffer.size() bytes from `offset`, 0 at or past the end, whatever
  // the file's position: several threads may read one file this way at
  // once. The position is left undefined (Windows moves it), so a file read
  // this way is read only this way.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> buffer);
  // All of the bytes, or an error.
  Status write(std::span<const std::byte> bytes);
  Status seek(std::uint64_t offset);
  Result<std::uint64_t> size();
  Status close();
  bool is_open() const { return handle_ != -1; }
  std::intptr_t native_handle() const { return handle_; }

 private:
  std::intptr_t handle_ = -1;
};

// Copies up to `max` bytes from `from`'s position to `to`'s position inside the
// system, without the bytes passing through this process; both positions
// advance. Nothing when the system cannot do that for these two files: the
// caller then reads and writes itself. 0 need not mean the end of `from`.
Result<std::optional<std::size_t>> copy_in_system(File& from, File& to, std::size_t max);

Result<File> open_for_reading(const std::string& path);

// Creates the folder and any missing parents; an existing folder is fine.
Status create_folders(const std::string& path);
Result<std::string> current_directory();
// Deletes one file; a read-only file is deleted too.
Status delete_file(const std::string& path);
#ifdef _WIN32
// Removes the folder and everything in it, never following links: a link is
// removed as a link. Read-only entries are removed as well. Only the Windows
// window needs it (a spent engine profile).
Status remove_tree(const std::string& path);
#endif

}  // namespace ondaria::fs
