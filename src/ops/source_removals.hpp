#pragma once
// Under move, a source is deleted only once its copy is on stable storage,
// only while that copy is still the file this job wrote (same identity, size
// and modification time, reached through the target tree) and only if the source is still the
// file that was copied. Deletions wait here and run in batches, each after
// one flush of the destination, so a move of many small files does not pay a
// flush per file. Folders are removed in the order they were finished
// (bottom-up), each only when empty. Removals are queued from any thread of
// the job and settled on the job's own, the only one that reads the sources. Sources are reached through their own
// source tree, never by a path through a folder that may have been swapped.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/shared_target_tree.hpp"
#include "platform/error.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

// The copy a move made of one file: where it lies below the destination
// (outermost first, the file's name last) and what it was once in place.
struct WrittenCopy {
  std::vector<std::string> target;
  fs::SourceStamp placed;
};

class SourceRemovals {
 public:
  // Says one file that stays in the source because its copy is no longer
  // there as written: the top-level source's name, and the text naming it.
  using FileFailure = std::function<void(std::string_view source_name, std::string_view text)>;

  explicit SourceRemovals(SharedTargetTree& tree, std::function<void()> before_removals = {})
      : tree_(tree), before_removals_(std::move(before_removals)) {}
  void on_file_failure(FileFailure report) { report_ = std::move(report); }

  // `shown` is how the error names the source.
  void delete_file(std::shared_ptr<fs::SourceTree> source, fs::SourceFile file, const fs::SourceStamp& copied,
                   WrittenCopy copy, std::string shown);
  // `target` is the folder's place below the destination.
  void remove_folder(std::shared_ptr<fs::SourceTree> source, fs::SourceFolder folder, std::vector<std::string> target,
                     std::string shown);

  // Flushes the destination, then runs every waiting removal in order; a
  // file that changed or a folder that is not empty stays, and the first
  // such failure is the answer. A file whose copy is gone or changed stays
  // too, and is said on the spot; the batch goes on.
  Status settle();
  // The same once a batch is full; nothing otherwise.
  Status settle_when_full();

 private:
  struct Removal {
    std::shared_ptr<fs::SourceTree> source;
    fs::SourceFile file;
    fs::SourceFolder folder;               // for a folder
    std::optional<fs::SourceStamp> copied;  // nothing for a folder
    std::optional<WrittenCopy> copy;
    std::vector<std::string> target;  // the folder's, or the copy's
    std::string shown;
  };
  void queue(Removal removal, std::uint64_t bytes);
  bool copy_still_there(const WrittenCopy& copy);

  SharedTargetTree& tree_;
  std::mutex mutex_;  // the waiting removals: queued by the job's workers, settled by its own thread
  std::function<void()> before_removals_;
  FileFailure report_;
  std::vector<Removal> waiting_;
  std::uint64_t waiting_bytes_ = 0;
};

}  // namespace ondaria
