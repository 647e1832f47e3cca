#pragma once
// The files a move has written: a later source must never replace one of
// them, since its own source is already gone. Each is known by identity,
// since two names (letter case on some file systems, hard links) can reach
// one file, and by the place it was put, since some file systems (FAT) give a
// file a new number when it is renamed or read again from the disk.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fs.hpp"

namespace ondaria {

class WrittenFiles {
 public:
  // `place`: the target's names below the destination.
  void add(const fs::FileIdentity& identity, std::span<const std::string> place);
  bool contains(const fs::FileIdentity& identity);
  // True when a file was put at `place`, its names as the system compares them.
  bool wrote_at(std::span<const std::string> place);

 private:
  // A sorted vector and a short unsorted tail: a few bytes a file, where a
  // hash set costs more than twice that, and look-ups are rare (only for
  // targets that already existed).
  template <class Key>
  class Keys {
   public:
    void add(const Key& key) { recent_.push_back(key); }
    bool contains(const Key& key) {
      if (std::ranges::find(recent_, key) != recent_.end()) return true;
      if (recent_.size() > kUnsortedTail) {
        std::ranges::sort(recent_, before);
        const auto middle = sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
        std::inplace_merge(sorted_.begin(), middle, sorted_.end(), before);
        recent_.clear();
      }
      return std::binary_search(sorted_.begin(), sorted_.end(), key, before);
    }

   private:
    static constexpr std::size_t kUnsortedTail = 256;
    static bool before(const Key& a, const Key& b) { return order(a) < order(b); }
    static auto order(const fs::FileIdentity& i) { return std::tie(i.volume, i.file_id_high, i.file_id_low); }
    static auto order(std::uint64_t key) { return key; }
    std::vector<Key> sorted_;
    std::vector<Key> recent_;
  };

  Keys<fs::FileIdentity> identities_;
  // Places by a 64-bit hash of their names: two places sharing one would
  // refuse a file that could have been written (an error, never a loss).
  Keys<std::uint64_t> places_;
};

}  // namespace ondaria
