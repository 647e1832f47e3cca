/*
 * Finds, in one walk, the folder whose mapping brings back the most too-long paths. Each such path
 * adds one to a range of open depths, and a folder's total is the count at its depth on leaving
 * minus the count on entering. Counts from finished siblings stay in place, so calls must follow
 * the walk's nesting.
 */
#include "ops/short_access_finder.hpp"

#include <algorithm>

namespace ondaria {

bool too_long_for_windows(std::uint64_t length, bool folder) {
  return length > (folder ? kLongestFolder : kLongestFile);
}

void ShortAccessFinder::add_at(std::size_t depth, std::int64_t amount) {
  if (depth >= diff_.size()) {
    // New nodes also sum older depths, so the tree is rebuilt from the plain amounts, each node
    // passing its sum up once.
    diff_.resize(std::max<std::size_t>(16, (depth + 1) * 2), 0);
    tree_.assign(diff_.size(), 0);
    for (std::size_t i = 0; i < diff_.size(); ++i) {
      tree_[i] += diff_[i];
      const std::size_t up = i | (i + 1);
      if (up < tree_.size()) tree_[up] += tree_[i];
    }
  }
  diff_[depth] += amount;
  for (std::size_t i = depth; i < tree_.size(); i |= i + 1) tree_[i] += amount;
}

std::int64_t ShortAccessFinder::count_at(std::size_t depth) const {
  std::int64_t sum = 0;
  if (tree_.empty()) return 0;
  // A depth past the end reads the sum of all amounts, zero once each range is closed.
  for (auto i = static_cast<std::ptrdiff_t>(std::min(depth, tree_.size() - 1)); i >= 0; i = (i & (i + 1)) - 1)
    sum += tree_[static_cast<std::size_t>(i)];
  return sum;
}

void ShortAccessFinder::enter(std::uint64_t length) {
  const std::size_t depth = open_.size();
  open_.push_back(Open{length, count_at(depth)});
}

void ShortAccessFinder::leave(std::string_view path) {
  if (open_.empty()) return;
  const std::size_t depth = open_.size() - 1;
  Open& left = open_.back();
  const auto covered = static_cast<std::uint64_t>(count_at(depth) - left.at_entry);
  if (covered > 0 && (!best_ || covered > best_->covered || (covered == best_->covered && depth < best_depth_))) {
    best_ = Proposal{std::string(path), covered};
    best_depth_ = depth;
  }
  open_.pop_back();
}

void ShortAccessFinder::too_long(std::uint64_t length, bool folder) {
  if (open_.empty()) return;
  // Mapped, F leaves len(P) - len(F) + 2: within the limit once len(F) >= len(P) + 2 - longest.
  const std::uint64_t longest = folder ? kLongestFolder : kLongestFile;
  // A file of 270 needs 270 + 2 - 259 = 13: below a folder of length 13 it maps to exactly 259.
  const std::uint64_t needed = length + 2 > longest ? length + 2 - longest : 0;
  // Lengths grow with depth: the shallowest folder long enough, and every one below it.
  const auto first = std::ranges::lower_bound(open_, needed, {}, &Open::length);
  if (first == open_.end()) return;
  add_at(static_cast<std::size_t>(first - open_.begin()), 1);
  add_at(open_.size(), -1);
}

}  // namespace ondaria
