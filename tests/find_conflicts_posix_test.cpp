// The bound of the look before a job, on a real tree of 100,001 conflicts
// (POSIX only: made in a few seconds here, far slower through Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/find_conflicts.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
namespace stdfs = std::filesystem;

TEST(FindConflictsPosix, StopsCountingPastOneHundredThousandAndSaysSo) {
  TempDir t;
  stdfs::create_directories(t / "src/F");
  stdfs::create_directories(t / "dest/F");
  for (int i = 0; i <= 100'000; ++i) {
    const std::string name = "/f" + std::to_string(i);
    std::ofstream(t / ("src/F" + name));
    std::ofstream(t / ("dest/F" + name));
  }
  auto capped = find_conflicts(OperationRequest{"move", {t / "src/F"}, t / "dest"});
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_EQ(capped->count, 100'000u);
  EXPECT_TRUE(capped->capped);
  EXPECT_EQ(capped->examples.size(), 5u);
  EXPECT_EQ(conflict_count_text(*capped), "más de 100.000");
  // Exactly at the limit is still a plain count.
  stdfs::remove(t / "dest/F/f0");
  auto exact = find_conflicts(OperationRequest{"move", {t / "src/F"}, t / "dest"});
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->count, 100'000u);
  EXPECT_FALSE(exact->capped);
  EXPECT_EQ(conflict_count_text(*exact), "100.000");
}

}  // namespace
}  // namespace ondaria
