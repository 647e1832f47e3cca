#pragma once
// The destination folder of a job and any missing folders above it, made
// before the first file; after a stop, the ones this job made and that are
// still empty are taken back. Folders that were there before are never touched.
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

class DestinationFolders {
 public:
  // `destination` is the plain absolute path.
  static Result<DestinationFolders> create(const std::string& destination);
  // Deepest first; a folder that holds anything, or is not the one made, stays.
  void remove_empty() const;

 private:
  std::vector<std::pair<std::string, fs::FileIdentity>> made_;  // system form, deepest first
};

}  // namespace ondaria
