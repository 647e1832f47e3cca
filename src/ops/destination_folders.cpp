#include "ops/destination_folders.hpp"

#include "ops/plain_target_name.hpp"
#include "paths/long_path.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

Result<DestinationFolders> DestinationFolders::create(const std::string& destination) {
  std::vector<std::string> missing;  // deepest first
  for (std::string folder = destination; !folder.empty() && !fs::attributes(to_long_path(folder));) {
    // "NUL" or "C:\x\COM1" would be made as folders of a device's name,
    // which no ordinary program reaches as a folder. Other odd names (a
    // trailing space) are the user's own choice of destination.
    if (names_a_device(display_name(folder)))
      return fail(plain_error(display_path(folder) + ": " + std::string(kNameNotHeld)));
    missing.push_back(folder);
    std::string parent = parent_path(folder);
    if (parent == folder) break;
    folder = std::move(parent);
  }
  if (auto made = fs::create_folders(to_long_path(destination)); !made) return fail(made.error());
  DestinationFolders folders;
  for (const auto& folder : missing) {
    const std::string long_name = to_long_path(folder);
    if (auto id = fs::identity(long_name)) folders.made_.emplace_back(long_name, *id);
  }
  return folders;
}

void DestinationFolders::remove_empty() const {
  for (const auto& [folder, made] : made_) {
    auto now = fs::identity(folder);
    if (!now || !(*now == made)) continue;
    // Nothing to report: the job has already stopped.
    (void)fs::remove_empty_folder(folder);
  }
}

}  // namespace ondaria
