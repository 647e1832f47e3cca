#pragma once
// The job's target tree as all its threads use it: one call on the tree at a
// time (the tree keeps the folder it entered last), while the files begun
// through it are written and committed by their own threads side by side.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/target_tree.hpp"

namespace ondaria {

class SharedTargetTree {
 public:
  explicit SharedTargetTree(fs::TargetTree tree) : tree_(std::move(tree)) {}

  Result<fs::TargetTree::Folder> create_folders(fs::TargetParts folder, std::uint32_t mode = 0777) {
    std::lock_guard lock(mutex_);
    return tree_.create_folders(folder, mode);
  }
  Result<fs::PendingFile> begin_file(fs::TargetParts folder, const std::string& name, std::uint32_t mode,
                                     bool replace_existing) {
    std::lock_guard lock(mutex_);
    return tree_.begin_file(folder, name, mode, replace_existing);
  }
  Result<fs::TargetFolder> enter(fs::TargetParts folder) {
    std::lock_guard lock(mutex_);
    return tree_.enter(folder);
  }
  // No lock: the folder is held, the tree is not used.
  Result<fs::PendingFile> begin_file_in(const fs::TargetFolder& folder, const std::string& name, std::uint32_t mode,
                                        bool replace_existing) {
    return tree_.begin_file_in(folder, name, mode, replace_existing);
  }
  Status finish_folder(fs::TargetParts folder, std::int64_t modified_ns, std::optional<std::uint32_t> created_mode) {
    std::lock_guard lock(mutex_);
    return tree_.finish_folder(folder, modified_ns, created_mode);
  }
  Result<bool> remove_folder_if_empty(fs::TargetParts folder, const fs::FileIdentity& made) {
    std::lock_guard lock(mutex_);
    return tree_.remove_folder_if_empty(folder, made);
  }
  Result<std::optional<fs::SourceStamp>> placed_file(fs::TargetParts folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    return tree_.placed_file(folder, name);
  }
  Status make_durable() {
    std::lock_guard lock(mutex_);
    return tree_.make_durable();
  }

 private:
  std::mutex mutex_;
  fs::TargetTree tree_;
};

}  // namespace ondaria
