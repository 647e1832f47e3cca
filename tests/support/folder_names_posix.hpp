#pragma once
// The names one folder holds, links as themselves and hidden names included,
// sorted.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ondaria::testing_support {

inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ondaria::testing_support
