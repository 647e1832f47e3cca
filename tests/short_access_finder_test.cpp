// Which folder a short access should map: the rule on made-up walks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ops/short_access_finder.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

// One step of a walk: a folder entered (with its path's length), a too-long
// path met (file or folder), or the folder entered last left.
struct Step {
  enum { enter, file, folder, leave } what;
  std::string name;  // of a folder entered
  std::uint64_t length = 0;
};
Step in(std::string name, std::uint64_t length) { return {Step::enter, std::move(name), length}; }
Step file(std::uint64_t length) { return {Step::file, {}, length}; }
Step folder(std::uint64_t length) { return {Step::folder, {}, length}; }
Step out() { return {Step::leave, {}, 0}; }

TEST(ShortAccessFinder, ProposesTheFolderCoveringMostAndNearestTheRoot) {
  struct Case {
    std::string what;
    std::vector<Step> walk;
    std::optional<std::string> folder;
    std::uint64_t covered;
  };
  const Case cases[] = {
      {"nothing too long", {in("A", 10), out()}, std::nullopt, 0},
      // 300 - len(F) + 2 <= 259 needs len(F) >= 43: B and C both do, B is nearer the root.
      {"nearest of equals", {in("A", 10), in("B", 100), in("C", 200), file(300), out(), out(), out()}, "B", 1},
      {"exactly at the limit", {in("A", 10), in("B", 43), file(300), out(), out()}, "B", 1},
      {"one short of it", {in("A", 10), in("B", 42), file(300), out(), out()}, std::nullopt, 0},
      // A folder is too long from 248, and fits from 247: 250 - len(F) + 2 <= 247.
      {"folder limit", {in("A", 4), in("B", 5), folder(250), in("P", 250), out(), out(), out()}, "B", 1},
      {"the branch holding more",
       {in("A", 10), in("B", 100), file(300), out(), in("C", 100), file(300), file(310), out(), out()},
       "C",
       2},
      // The top covers the two that need little, the deepest only the one
      // that needs much; the folder between covers all three.
      {"more below beats nearer",
       {in("A", 50), in("B", 150), file(280), file(290), in("C", 250), file(400), out(), out(), out()},
       "B",
       3},
      {"equals at one depth: the first met",
       {in("A", 10), in("B", 100), file(300), out(), in("C", 100), file(300), out(), out()},
       "B",
       1},
      {"a name too long alone is covered by none", {in("A", 10), file(600), out()}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    ShortAccessFinder finder;
    std::vector<std::string> open;
    for (const auto& step : c.walk) {
      switch (step.what) {
        case Step::enter:
          finder.enter(step.length);
          open.push_back(step.name);
          break;
        case Step::file: finder.too_long(step.length, false); break;
        case Step::folder: finder.too_long(step.length, true); break;
        case Step::leave:
          finder.leave(open.back());
          open.pop_back();
          break;
      }
    }
    const auto& best = finder.best();
    EXPECT_EQ(best ? std::optional(best->folder) : std::nullopt, c.folder) << c.what;
    EXPECT_EQ(best ? best->covered : 0, c.covered) << c.what;
  }
}

// Thousands of levels: the counts are kept per depth, not per path and folder.
TEST(ShortAccessFinder, DeepChainCoversEveryTooLongPathFromOneFolder) {
  ShortAccessFinder finder;
  constexpr int kLevels = 5000;
  std::uint64_t length = 3;
  std::uint64_t too_long = 0;
  for (int i = 0; i < kLevels; ++i) {
    finder.enter(length);
    length += 2;
    if (too_long_for_windows(length, true)) {
      finder.too_long(length, true);
      ++too_long;
    }
  }
  for (int i = kLevels - 1; i >= 0; --i) finder.leave("d" + std::to_string(i));
  ASSERT_TRUE(finder.best());
  // Mapped, a folder brings back the levels that fit in the 245 units below "Z:\": 122.
  EXPECT_EQ(finder.best()->covered, 122u);
  EXPECT_GT(too_long, 4000u);
}

TEST(ShortAccessFinder, LimitsAndLengthsAsWindowsCountsThem) {
  EXPECT_FALSE(too_long_for_windows(259, false));
  EXPECT_TRUE(too_long_for_windows(260, false));
  EXPECT_FALSE(too_long_for_windows(247, true));
  EXPECT_TRUE(too_long_for_windows(248, true));
  // UTF-16 code units: "ñ" is one, a character beyond U+FFFF two, a bad byte one (its U+FFFD).
  EXPECT_EQ(count_utf16_units("C:\\a\xC3\xB1o"), 6u);
  EXPECT_EQ(count_utf16_units("\xF0\x9F\x93\x81x"), 3u);
  EXPECT_EQ(count_utf16_units("a\xFF" "b"), 3u);
}

}  // namespace
}  // namespace ondaria
