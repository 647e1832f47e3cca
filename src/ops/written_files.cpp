#include "ops/written_files.hpp"

#include <algorithm>
#include <tuple>

namespace ondaria {
namespace {

constexpr std::size_t kUnsortedTail = 256;

bool before(const fs::FileIdentity& a, const fs::FileIdentity& b) {
  return std::tie(a.volume, a.file_id_high, a.file_id_low) < std::tie(b.volume, b.file_id_high, b.file_id_low);
}

}  // namespace

void WrittenFiles::add(const fs::FileIdentity& identity) { recent_.push_back(identity); }

bool WrittenFiles::contains(const fs::FileIdentity& identity) {
  if (std::ranges::find(recent_, identity) != recent_.end()) return true;
  if (recent_.size() > kUnsortedTail) {
    std::ranges::sort(recent_, before);
    const auto middle = sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
    std::inplace_merge(sorted_.begin(), middle, sorted_.end(), before);
    recent_.clear();
  }
  return std::binary_search(sorted_.begin(), sorted_.end(), identity, before);
}

}  // namespace ondaria
