#pragma once
// The files a move has written, by identity: a later source must never
// replace one of them, since its own source is already gone. Identities, not
// names: two names (letter case on some file systems, hard links) can reach
// one file.
#include <vector>

#include "platform/fs.hpp"

namespace ondaria {

class WrittenFiles {
 public:
  void add(const fs::FileIdentity& identity);
  bool contains(const fs::FileIdentity& identity);

 private:
  // A sorted vector and a short unsorted tail: 24 bytes a file, where a hash
  // set costs more than twice that, and look-ups are rare (only for targets
  // that already existed).
  std::vector<fs::FileIdentity> sorted_;
  std::vector<fs::FileIdentity> recent_;
};

}  // namespace ondaria
