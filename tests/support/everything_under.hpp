#pragma once
// Every entry below a folder, files and folders, temporaries included: what a
// test expects to find once a job is over, nothing left beside it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ondaria::testing_support {

inline std::vector<std::string> everything_under(const std::string& root) {
  std::vector<std::string> all;
  if (!std::filesystem::exists(root)) return all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    all.push_back(std::filesystem::relative(entry.path(), root).generic_string());
  std::ranges::sort(all);
  return all;
}

}  // namespace ondaria::testing_support
