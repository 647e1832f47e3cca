#pragma once
// Folders a step of a job created on its way to files it had not written yet,
// so that a stop can take back those it left empty. A folder that existed
// before is never noted, so never touched.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ops/job.hpp"
#include "ops/shared_target_tree.hpp"
#include "platform/error.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

class MadeFolders {
 public:
  // Enters `folder`, creating it and any missing parents one level at a time
  // so that each one made is noted.
  Result<fs::TargetTree::Folder> create(SharedTargetTree& tree, const TargetPath& folder, std::uint32_t mode);
  void note(TargetPath folder, const fs::FileIdentity& identity);
  // A file lies in `folder` now: neither it nor any folder above it can be
  // left empty, and they need not be remembered.
  void holds_file(const TargetPath& folder);
  // Removes the noted folders that are still empty, deepest first.
  void remove_empty(SharedTargetTree& tree);

 private:
  std::vector<std::pair<TargetPath, fs::FileIdentity>> made_;
  TargetPath entered_;  // the folder entered last: entries of one folder follow each other
  bool entered_any_ = false;
};

}  // namespace ondaria
