#pragma once
// Under move, a source is deleted only once its copy is on stable storage and
// only if it is still the file that was copied. Deletions wait here and run in batches, each after
// one flush of the destination, so a move of many small files does not pay a
// flush per file. Folders are removed in the order they were finished
// (bottom-up), each only when empty. Sources are reached through their own
// source tree, never by a path through a folder that may have been swapped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

class SourceRemovals {
 public:
  explicit SourceRemovals(fs::TargetTree& tree, std::function<void()> before_removals = {})
      : tree_(tree), before_removals_(std::move(before_removals)) {}

  // `shown` is how the error names the source.
  void delete_file(std::shared_ptr<fs::SourceTree> source, fs::SourceFile file, const fs::SourceStamp& copied,
                   std::string shown);
  void remove_folder(std::shared_ptr<fs::SourceTree> source, fs::SourceFolder folder, std::string shown);

  // Flushes the destination, then runs every waiting removal in order; a
  // file that changed or a folder that is not empty stays, and the first
  // such failure is the answer.
  Status settle();
  // The same once a batch is full; nothing otherwise.
  Status settle_when_full();

 private:
  struct Removal {
    std::shared_ptr<fs::SourceTree> source;
    fs::SourceFile file;
    fs::SourceFolder folder;               // for a folder
    std::optional<fs::SourceStamp> copied;  // nothing for a folder
    std::string shown;
  };
  void queue(Removal removal, std::uint64_t bytes);

  fs::TargetTree& tree_;
  std::function<void()> before_removals_;
  std::vector<Removal> waiting_;
  std::uint64_t waiting_bytes_ = 0;
};

}  // namespace ondaria
