#include "ops/made_folders.hpp"

#include <algorithm>

namespace ondaria {

Result<fs::TargetTree::Folder> MadeFolders::create(SharedTargetTree& tree, const TargetPath& folder,
                                                   std::uint32_t mode) {
  // The part shared with the folder entered last is there already. Below it
  // one level at a time: each walk starts where the one before it ended, so
  // this costs what one walk of the whole path does.
  std::size_t shared = 0;
  if (entered_any_) {
    const auto [mismatch, unused] = std::ranges::mismatch(folder, entered_);
    shared = static_cast<std::size_t>(mismatch - folder.begin());
  }
  std::optional<fs::TargetTree::Folder> last;
  for (std::size_t depth = shared + 1; depth <= folder.size(); ++depth) {
    const fs::TargetParts level = std::span(folder).first(depth);
    auto made = tree.create_folders(level, mode);
    if (!made) return fail(made.error());
    if (made->created) note(TargetPath(level.begin(), level.end()), made->identity);
    last = *made;
  }
  if (!last) {
    auto made = tree.create_folders(folder, mode);
    if (!made) return fail(made.error());
    if (made->created) note(folder, made->identity);  // removed meanwhile, and made again
    last = *made;
  }
  entered_ = folder;
  entered_any_ = true;
  return *last;
}

void MadeFolders::note(TargetPath folder, const fs::FileIdentity& identity) {
  made_.emplace_back(std::move(folder), identity);
}

void MadeFolders::holds_file(const TargetPath& folder) {
  std::erase_if(made_, [&folder](const auto& made) {
    return made.first.size() <= folder.size() && std::equal(made.first.begin(), made.first.end(), folder.begin());
  });
}

void MadeFolders::remove_empty(SharedTargetTree& tree) {
  // Deepest first: a folder emptied by removing the one inside it goes too.
  std::ranges::stable_sort(made_, [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  // A folder that cannot be removed stays: the job has already stopped.
  for (const auto& [folder, identity] : made_) (void)tree.remove_folder_if_empty(folder, identity);
  made_.clear();
}

}  // namespace ondaria
