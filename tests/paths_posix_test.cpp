/*
 * Checks the path functions against a real POSIX file system, resolving relative names in a
 * temporary working directory and following links to their targets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "paths/long_path.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

TEST(NativePaths, RelativeNamesJoinTheWorkingDirectoryAndExistenceFollowsLinks) {
  testing_support::TempDir t;
  const auto before = std::filesystem::current_path();
  // The working directory belongs to the whole process, so the old one is saved first and put back
  // afterwards.
  std::filesystem::current_path(t.path());
  EXPECT_EQ(*absolute_path("datos/a.txt"), t.path() + "/datos/a.txt");
  EXPECT_EQ(to_long_path("datos"), t.path() + "/datos");
  EXPECT_EQ(*absolute_path("/abs"), "/abs");
  std::filesystem::current_path(before);

  testing_support::write_text(t / "f", "x");
  std::filesystem::create_symlink(t / "f", t / "ok_link");
  std::filesystem::create_symlink(t / "nowhere", t / "dangling");
  EXPECT_TRUE(path_exists(t / "f"));
  EXPECT_TRUE(path_exists(t / "ok_link"));
  // The link exists, but its target does not.
  EXPECT_FALSE(path_exists(t / "dangling"));
  EXPECT_FALSE(path_exists(t / "missing"));
  EXPECT_EQ(display_name(t / "f"), "f");
  EXPECT_EQ(join_path(t.path(), "f"), t / "f");
}

}  // namespace
}  // namespace ondaria
