#pragma once
// Where a job writes. The destination folder itself may be reached through
// links: the user named it. Nothing below it is: every folder and file under
// it is reached one name at a time without following a link, and a link met
// there is refused, never written through, replaced or removed. Files are
// written under a hidden temporary name beside their target and put in its
// place only when whole. Implemented by target_tree_posix.cpp / _win32.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria::fs {

// Names below the destination, outermost first ("Fotos", "2019", "a.jpg").
using TargetParts = std::span<const std::string>;

// The error of a target refused because it is a link. It names no path: the
// job says which source, and which entry below it, it came from.
Error target_is_link();
bool is_target_is_link(const Error& error);

// The error of a file not written because something was already at its
// target and the caller asked not to replace it. Names no path either.
Error target_exists();
bool is_target_exists(const Error& error);

// What a copy carries over from its source and what a move checks before it
// deletes one.
struct SourceStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last modification (Windows: last write)
  std::int64_t changed_ns = 0;   // POSIX change time; Windows change time where the system gives it
  std::uint32_t mode = 0666;     // POSIX permission bits (& 0777); unused on Windows
  std::uint32_t links = 1;       // names the file has
  std::uint64_t allocated = 0;   // bytes it takes on disk (POSIX); unused on Windows
};

// True when `now` is still the file `copied` describes. The change time is
// left out for a file with several names: deleting one of them changes it.
inline bool unchanged_since(const SourceStamp& copied, const SourceStamp& now) {
  return now.identity == copied.identity && now.size == copied.size && now.modified_ns == copied.modified_ns &&
         (copied.links > 1 || now.changed_ns == copied.changed_ns);
}

// The stamp of an open file (fstat / handle information).
Result<SourceStamp> stamp_of(File& file);
// The stamp of what the path names, links followed.
Result<SourceStamp> stamp_at(const std::string& path);

// Deletes the file at `path` only when it is still the file stamped in
// `copied` (same identity, size and times): true when deleted, false when it
// changed (it stays), or the error of deleting it.
Result<bool> delete_if_unchanged(const std::string& path, const SourceStamp& copied);

// Removes an empty folder; a folder that is not empty stays and gives
// `false` (never an error of its own). A link goes as a link.
Result<bool> remove_empty_folder(const std::string& path);

class TargetTree;

// A folder of the tree entered and held open (cheap to copy), so files can
// be begun in it from any thread while the tree itself enters other folders.
// Hold one only while files are being begun in it: deep trees would run out
// of descriptors otherwise.
class TargetFolder {
 public:
  TargetFolder() = default;
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  friend class TargetTree;
  std::shared_ptr<void> handle_;  // the platform's folder handle
  // Made by this tree, so nothing was there before the job: a file begun in
  // it need not look for a target first (POSIX; the look costs a name
  // search in the folder per file). A name taken meanwhile is still met
  // when the file is put in place.
  bool made_by_tree_ = false;
};

// A file being written under its temporary name.
class PendingFile {
 public:
  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();  // not committed: the temporary file is removed

  File& file() { return file_; }
  // The identity of the existing target this file is to replace, if any.
  const std::optional<FileIdentity>& replaces() const { return replaces_; }

  // Gives the file the source's modification time (none: it keeps the time
  // of its writing), flushes it to stable
  // storage first when `durable` (Windows; POSIX leaves that to
  // TargetTree::make_durable), and puts it in the target's place. An existing
  // target's owner (POSIX, where we may give it) or attributes (Windows:
  // hidden, system; a read-only one was refused) are kept; its permission
  // bits are not: the file keeps those it was begun with. With
  // `replace_existing` false, whatever is at the target when the file takes
  // its name stays: the placing itself refuses to replace (no look first),
  // the commit fails with target_exists() and the temporary file is removed.
  Status commit(std::optional<std::int64_t> modified_ns, bool durable, bool replace_existing = true);
  // Removes the temporary file now.
  void abandon();

 private:
  friend class TargetTree;
  struct State;
  PendingFile(File file, std::unique_ptr<State> state, std::optional<FileIdentity> replaces);

  File file_;
  std::unique_ptr<State> state_;
  std::optional<FileIdentity> replaces_;
};

class TargetTree {
 public:
  // `root` is the destination in the system's form; it must exist. Where the
  // file system allows it (POSIX), a file begins with no name at all and is
  // linked in whole; `unnamed_files` false gives every file a hidden
  // temporary name from the start, as on other file systems.
  static Result<TargetTree> open(const std::string& root, bool unnamed_files = true);
  TargetTree(TargetTree&&) noexcept;
  TargetTree& operator=(TargetTree&&) noexcept;
  ~TargetTree();

  struct Folder {
    FileIdentity identity;
    bool created = false;  // made by this call
  };
  // Enters every folder of `folder` below the root, creating missing ones
  // (POSIX: with `mode` & 0777, less the umask; writable by us until
  // finish_folder gives it its own bits). An empty `folder` is the root.
  Result<Folder> create_folders(TargetParts folder, std::uint32_t mode = 0777);

  // Starts the file `name` in `folder` (which must exist). A target that is a
  // link or a folder, or that may not be written, fails here, before any byte
  // is written. `mode` is the new file's permission bits (POSIX, less the umask).
  // With `replace_existing` false, anything already at the target (a file, a
  // folder, a link) fails with target_exists() instead, before those checks.
  Result<PendingFile> begin_file(TargetParts folder, const std::string& name, std::uint32_t mode = 0666,
                                 bool replace_existing = true);
  // begin_file in two steps: entering the folder (which must exist) uses the
  // tree and is one call at a time with its others; beginning a file in a
  // folder entered may be done on any thread, several at once.
  Result<TargetFolder> enter(TargetParts folder);
  Result<PendingFile> begin_file_in(const TargetFolder& folder, const std::string& name, std::uint32_t mode = 0666,
                                    bool replace_existing = true);

  // What stands at `name` in `folder` as this tree meets it, looked at only:
  // the entry itself (a link is `link`, never what it points to), nothing
  // when the name is free. `folder` is entered as begin_file enters it.
  Result<std::optional<EntryKind>> entry_kind(TargetParts folder, const std::string& name);

  // Once a folder's content is written: its modification time, and for a
  // folder this job created, its final permission bits (POSIX).
  Status finish_folder(TargetParts folder, std::int64_t modified_ns, std::optional<std::uint32_t> created_mode);

  // Removes `folder` (below the root, never the root) when it is still the
  // empty folder `made` names: true when removed; false when it holds
  // anything, is gone, or is something else by now (a link is never removed).
  Result<bool> remove_folder_if_empty(TargetParts folder, const FileIdentity& made);

  // The file `name` in `folder` as it is now, as itself: nothing when it is
  // gone, or is a link, a folder or anything else but a plain file.
  Result<std::optional<SourceStamp>> placed_file(TargetParts folder, const std::string& name);

  // Every file committed so far is on stable storage when this returns
  // (POSIX: one flush of each file system written to).
  Status make_durable();

  // The path below the root as the user reads it ("Fotos/2019/a.jpg").
  static std::string below_text(TargetParts parts);

  class Impl;

 private:
  explicit TargetTree(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ondaria::fs
