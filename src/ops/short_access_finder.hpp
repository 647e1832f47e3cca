#pragma once
// Which paths are too long for Windows, and which folder, mapped to a drive
// letter, brings the most of them back within the limit. Windows counts a
// path in UTF-16 code units in its plain form (no "\\?\" prefix): a file is
// too long from 260 on, a folder from 248 on. A path P below a folder F
// mapped to "Z:" reads "Z:\" + the rest: len(P) - len(F) + 2.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondaria {

inline constexpr std::uint64_t kLongestFile = 259;
inline constexpr std::uint64_t kLongestFolder = 247;

bool too_long_for_windows(std::uint64_t length, bool folder);

// Fed by a walk in order: a folder is entered before anything below it is
// met and left after; a path met is below every folder entered and not left.
class ShortAccessFinder {
 public:
  struct Proposal {
    std::string folder;
    std::uint64_t covered = 0;  // too-long paths below it that fit once it is mapped
  };

  // A folder that may be proposed (a source or a folder below one), by its
  // path's length; left with its path, which is kept only when it is the
  // best so far (a walk thousands of levels deep holds no path per level).
  void enter(std::uint64_t length);
  void leave(std::string_view path);
  // A path below the folders entered that is too long.
  void too_long(std::uint64_t length, bool folder);

  // The folder that covers the most, and among equals the one nearest the
  // root (then the first met); none while nothing was covered.
  const std::optional<Proposal>& best() const { return best_; }

 private:
  struct Open {
    std::uint64_t length;
    std::int64_t at_entry;  // the count of its depth when entered
  };
  // Too-long paths covered by the folder at each depth: each path covers
  // the folders from some depth down to its parent, kept as a range added
  // to a Fenwick tree over depths, so a path costs log(depth), not depth.
  void add_at(std::size_t depth, std::int64_t amount);
  std::int64_t count_at(std::size_t depth) const;

  std::vector<Open> open_;
  std::vector<std::int64_t> tree_;  // Fenwick tree over depths
  std::vector<std::int64_t> diff_;  // the same amounts by depth, to rebuild the tree when it grows
  std::optional<Proposal> best_;
  std::size_t best_depth_ = 0;
};

}  // namespace ondaria
