// Where a file's data lies, read from the systems' answers, and where a
// file's progress events fall: pure rules, the same on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ops/file_progress.hpp"
#include "platform/file_ranges.hpp"

namespace ondaria {
namespace {

using fs::ByteRange;
constexpr std::uint64_t MiB = 1 << 20;

TEST(FileRanges, FirstDataFromTheAllocatedRanges) {
  struct Case {
    const char* what;
    std::vector<ByteRange> allocated;
    // Where the search starts and the file's length; the ranges above are pairs of offset and
    // length.
    std::uint64_t from, length;
    std::optional<ByteRange> expected;
  };
  // Worked cuts: {0, 64} from 20 leaves 64 - 20 = 44 bytes, and {64, 64} in a file of 100 leaves
  // 100 - 64 = 36. Out of order, {30, 2} still covers byte 31, which comes before 50 and 70. In
  // the last case offset plus length would wrap round to 6, so the end has to be cut without
  // trusting that sum.
  const Case cases[] = {
      {"nothing allocated: all hole", {}, 0, 100, std::nullopt},
      {"the first of several", {{10, 5}, {40, 10}}, 0, 100, ByteRange{10, 5}},
      {"a range already passed is skipped", {{10, 5}, {40, 10}}, 15, 100, ByteRange{40, 10}},
      {"a cluster starting before `from` is cut to it", {{0, 64}, {128, 64}}, 20, 200, ByteRange{20, 44}},
      {"a cluster running past the end is cut to it", {{64, 64}}, 0, 100, ByteRange{64, 36}},
      {"a range wholly past the end is none", {{128, 64}}, 0, 100, std::nullopt},
      {"empty ranges are not data", {{5, 0}, {30, 2}}, 0, 100, ByteRange{30, 2}},
      {"answers out of order", {{70, 5}, {30, 2}, {50, 1}}, 31, 100, ByteRange{31, 1}},
      {"from at the end", {{0, 100}}, 100, 100, std::nullopt},
      {"a length that would wrap", {{UINT64_MAX - 3, 10}}, 0, UINT64_MAX, ByteRange{UINT64_MAX - 3, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::first_data_from(c.allocated, c.from, c.length), c.expected) << c.what;
}

TEST(FileRanges, DataBetweenASeekForDataAndOneForAHole) {
  // The arguments are where data starts, where the next hole starts and the file's length. The
  // second case ends at 10000 rather than 12288, giving 10000 - 4096 = 5904 bytes.
  EXPECT_EQ(fs::data_between(4096, 8192, 10000), (ByteRange{4096, 4096}));
  EXPECT_EQ(fs::data_between(4096, 12288, 10000), (ByteRange{4096, 5904})) << "cut to the length";
  EXPECT_EQ(fs::data_between(4096, 4096, 10000), std::nullopt) << "cut short between the two seeks";
  EXPECT_EQ(fs::data_between(9999, 10000, 10000), (ByteRange{9999, 1})) << "data only in the last byte";
}

TEST(FileRanges, OnlyAFileWithFewerBytesOnDiskThanItsLengthIsWalkedForHoles) {
  // Length comes first, bytes on disk second. The comparison is strict, so equal values mean no
  // holes and an empty file has none.
  EXPECT_TRUE(fs::may_hold_holes(4ull << 30, 4096));
  EXPECT_TRUE(fs::may_hold_holes(1, 0));
  EXPECT_FALSE(fs::may_hold_holes(4096, 4096));
  EXPECT_FALSE(fs::may_hold_holes(100, 4096)) << "a small file fills its block";
  EXPECT_FALSE(fs::may_hold_holes(0, 0));
}

TEST(FileRanges, ProgressStepsFallOnWholeMebibytesOfTheFile) {
  EXPECT_EQ(next_step_after(0, MiB), MiB);
  EXPECT_EQ(next_step_after(MiB - 1, MiB), MiB);
  // A position already on a step moves to the next one, so the result is always ahead of the
  // position. Steps count from the file's start: 5 MiB + 17 leads to 6 MiB, not 6 MiB + 17.
  EXPECT_EQ(next_step_after(MiB, MiB), 2 * MiB);
  EXPECT_EQ(next_step_after(5 * MiB + 17, MiB), 6 * MiB) << "after a short piece at a range's end";
}

}  // namespace
}  // namespace ondaria
