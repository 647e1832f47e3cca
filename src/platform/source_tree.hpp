#pragma once
// Where a job reads. A top-level source may be reached through links: the
// user named it. Nothing below it is: every folder and file under it is
// opened relative to its folder's handle without following a link, and must
// still be what the folder's listing showed (its kind and its identity). An
// entry that is something else by then (a link, a pipe, another file) is
// never followed, read or deleted: it fails on its own with
// source_changed(). Implemented by source_tree_posix.cpp / _win32.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {

// The error of an entry that is no longer what its listing showed. It names
// no path: the job says which entry below which source it was.
Error source_changed();
// The same, naming the entry as the job shows it ("sub/dato.bin").
Error source_changed_at(std::string_view shown);
bool is_source_changed(const Error& error);

// One entry of a source folder as its listing found it.
struct SourceEntry {
  std::string name;
  EntryKind kind = EntryKind::other;  // of the entry itself: links are not followed
  FileIdentity identity;
  std::uint64_t size = 0;  // bytes, for files
};

// The tree's record of one folder it listed: its name in its parent and who
// it was. Shared by every folder below it and by whatever still has to reach
// it (a deletion waiting for its batch), so a walk holds no handle per level.
struct SourceNode {
  mutable std::shared_ptr<const SourceNode> parent;  // none for the top-level source
  std::string name;
  FileIdentity identity;
  ~SourceNode();  // a long chain of parents goes one by one, not by recursion
};

// A folder of the tree, cheap to copy.
class SourceFolder {
 public:
  SourceFolder() = default;
  bool is_root() const { return node_ && !node_->parent; }

 private:
  friend class SourceTree;
  explicit SourceFolder(std::shared_ptr<const SourceNode> node) : node_(std::move(node)) {}
  std::shared_ptr<const SourceNode> node_;
};

// A file of the tree: an entry of a listed folder, or the top-level source
// itself.
class SourceFile {
 public:
  SourceFile() = default;

 private:
  friend class SourceTree;
  SourceFile(SourceFolder folder, std::string name, FileIdentity identity)
      : folder_(std::move(folder)), name_(std::move(name)), identity_(identity) {}
  SourceFolder folder_;  // none for the top-level source
  std::string name_;
  FileIdentity identity_;
};

// What a folder's listing found: the folder itself and its entries.
struct SourceListing {
  SourceStamp folder;
  std::vector<SourceEntry> entries;
};

// What a path names as itself (its name left empty): a link is not
// followed. A deletion of a top-level source that is a link removes the
// link only.
Result<SourceEntry> entry_as_named(const std::string& path);
// Removes the link or special file `path` names, as itself: never what a
// link points to. A folder or file in its place by then fails with
// source_changed().
Status remove_unfollowed(const std::string& path);

class SourceTree {
 public:
  // `root` is a top-level source in the system's form, links followed.
  static Result<SourceTree> open(const std::string& root);
  SourceTree(SourceTree&&) noexcept;
  SourceTree& operator=(SourceTree&&) noexcept;
  ~SourceTree();

  // The top-level source as it was found when the tree was opened (kind
  // file, folder or other; its name is left empty).
  const SourceEntry& root() const;

  // The top-level source as a folder (when it is one) and as a file.
  SourceFolder root_folder() const;
  SourceFile root_file() const;
  // An entry listed in `folder`, as a folder or file of its own. Nothing is opened.
  static SourceFolder folder_in(const SourceFolder& folder, const SourceEntry& entry);
  static SourceFile file_in(const SourceFolder& folder, const SourceEntry& entry);

  // Reads the whole listing of `folder`. Folders are reached one name at a
  // time from the last one reached, each checked to be the folder listed.
  Result<SourceListing> list(const SourceFolder& folder);

  // Opens the file for reading. Never waits on what is not a plain file, and
  // a link, a pipe or a different file where the listing saw this one fails
  // with source_changed() without a byte read.
  Result<File> open_file(const SourceFile& file);
  // The same, with the file's stamp as it was opened.
  Result<File> open_file(const SourceFile& file, SourceStamp& stamp);

  // Deletes the file only when it is still the file `copied` describes: true
  // when deleted, false when it changed (it stays), or the error of deleting.
  Result<bool> delete_if_unchanged(const SourceFile& file, const SourceStamp& copied);

  // Removes the folder when it is empty: false when it holds anything; a
  // folder that is no longer the one listed fails with source_changed().
  Result<bool> remove_empty_folder(const SourceFolder& folder);

  // Removes an entry listed in `folder` that is no folder, as itself: a link
  // goes as a link (what it points to is never reached), a read-only file
  // goes too. What bears the name by then must still be the entry listed,
  // else it fails with source_changed(). A folder whose content cannot be
  // removed for want of write permission is given it (it is going anyway).
  Status remove_entry(const SourceFolder& folder, const SourceEntry& entry);
  // remove_empty_folder for a deletion: the folder's parent inside the tree
  // is given write permission as remove_entry's folders are.
  Result<bool> remove_emptied_folder(const SourceFolder& folder);
  // The top-level source, when it is a file, removed as remove_entry does.
  Status remove_root_file();
  // An entry of `folder` as it stands now, not as the listing saw it.
  Result<SourceEntry> look(const SourceFolder& folder, const std::string& name);

  class Impl;

 private:
  explicit SourceTree(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ondaria::fs
