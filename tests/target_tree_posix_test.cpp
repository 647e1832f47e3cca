// The destination tree on its own, in both ways a file can begin: with no
// name (where the file system allows it) and under a hidden temporary name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/target_tree.hpp"
#include "support/folder_names_posix.hpp"
#include "support/pending_write.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria::fs {
namespace {

using testing_support::names_in;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_all;
using testing_support::write_text;
using testing_zip::list_tree;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

TEST(TargetTreePosix, FilesAppearOnlyWholeUnderTheirNameInBothWays) {
  for (const bool unnamed : {true, false}) {
    TempDir t;
    write_text(t / "dest/viejo.txt", "old");
    ::chmod((t / "dest/viejo.txt").c_str(), 0640);
    write_text(t / "outside/victim.txt", "precious");
    stdfs::create_symlink(t / "outside/victim.txt", t / "dest/enlace.txt");
    auto tree = TargetTree::open(t / "dest", unnamed);
    ASSERT_TRUE(tree) << tree.error().text;
    const std::vector<std::string> sub{"sub"};
    ASSERT_TRUE(tree->create_folders(sub, 0755));

    {  // A new file: nothing under its name until it is committed.
      auto pending = tree->begin_file(sub, "nuevo.txt", 0600);
      ASSERT_TRUE(pending) << pending.error().text;
      ASSERT_TRUE(write_all(*pending, "whole"));
      EXPECT_FALSE(stdfs::exists(t / "dest/sub/nuevo.txt")) << unnamed;
      ASSERT_TRUE(pending->commit(std::int64_t{1000000000} * 1262304000, false));
    }
    EXPECT_EQ(read_text(t / "dest/sub/nuevo.txt"), "whole");
    {  // Replacing: the old file stays whole until the commit; the new one has its own mode.
      auto pending = tree->begin_file({}, "viejo.txt", 0600);
      ASSERT_TRUE(pending) << pending.error().text;
      ASSERT_TRUE(pending->replaces().has_value());
      ASSERT_TRUE(write_all(*pending, "new"));
      EXPECT_EQ(read_text(t / "dest/viejo.txt"), "old") << unnamed;
      ASSERT_TRUE(pending->commit(std::nullopt, false));
    }
    EXPECT_EQ(read_text(t / "dest/viejo.txt"), "new");
    struct stat st{};
    ASSERT_EQ(::stat((t / "dest/viejo.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << unnamed;
    {  // Abandoned half way: nothing is left, the old file is untouched.
      auto pending = tree->begin_file({}, "viejo.txt", 0600);
      ASSERT_TRUE(pending);
      ASSERT_TRUE(write_all(*pending, "half"));
    }
    EXPECT_EQ(read_text(t / "dest/viejo.txt"), "new");
    // A link is refused before anything is written, and its target untouched.
    auto refused = tree->begin_file({}, "enlace.txt", 0600);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "el destino es un enlace y no se sigue");
    EXPECT_EQ(read_text(t / "outside/victim.txt"), "precious");
    // No temporary name is left in either way.
    EXPECT_EQ(names_in(t / "dest"), (Lines{"enlace.txt", "sub", "viejo.txt"})) << unnamed;
    EXPECT_EQ(names_in(t / "dest/sub"), (Lines{"nuevo.txt"})) << unnamed;
  }
}

TEST(TargetTreePosix, ACommitToldNotToReplaceLeavesWhatIsThere) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TempDir t;
    write_text(t / "dest/viejo.txt", "old");
    auto tree = TargetTree::open(t / "dest", unnamed);
    ASSERT_TRUE(tree);
    {  // There when the file began.
      auto pending = tree->begin_file({}, "viejo.txt", 0600);
      ASSERT_TRUE(pending);
      ASSERT_TRUE(write_all(*pending, "new"));
      auto refused = pending->commit(std::nullopt, false, false);
      ASSERT_FALSE(refused);
      EXPECT_TRUE(is_target_exists(refused.error())) << refused.error().text;
    }
    {  // Came after it began.
      auto pending = tree->begin_file({}, "tarde.txt", 0600);
      ASSERT_TRUE(pending);
      write_text(t / "dest/tarde.txt", "late");
      auto refused = pending->commit(std::nullopt, false, false);
      ASSERT_FALSE(refused);
      EXPECT_TRUE(is_target_exists(refused.error())) << refused.error().text;
    }
    {  // Nothing there: placed as always.
      auto pending = tree->begin_file({}, "nuevo.txt", 0600);
      ASSERT_TRUE(pending);
      ASSERT_TRUE(write_all(*pending, "fresh"));
      ASSERT_TRUE(pending->commit(std::nullopt, false, false));
    }
    EXPECT_EQ(read_text(t / "dest/viejo.txt"), "old");
    EXPECT_EQ(read_text(t / "dest/tarde.txt"), "late");
    EXPECT_EQ(read_text(t / "dest/nuevo.txt"), "fresh");
    EXPECT_EQ(names_in(t / "dest"), (Lines{"nuevo.txt", "tarde.txt", "viejo.txt"}));
  }
}

// In a folder the tree made itself, a file begins without a look at its
// name: whatever another program puts there meanwhile (before the file
// began or while it was written) meets the same refusals when the file is
// placed, and anything not to be replaced is left as it is.
TEST(TargetTreePosix, NamesTakenInAFolderTheTreeMadeMeetTheLookWhenPlaced) {
  enum class Appears { file, link, fifo, folder };
  struct Case {
    const char* what;
    Appears appears;
    bool replace;
    bool placed;           // the new file took the name
    bool refused_as_link;  // else refused as taken / not replaceable
  };
  const Case cases[] = {
      {"a file, replacing", Appears::file, true, true, false},
      {"a file, not replacing", Appears::file, false, false, false},
      {"a link, replacing", Appears::link, true, false, true},
      {"a pipe, replacing", Appears::fifo, true, false, false},
      {"a folder, replacing", Appears::folder, true, false, false},
  };
  for (const bool before_begin : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (before_begin ? ", before the file began" : ", while it was written"));
      TempDir t;
      write_text(t / "outside/victim.txt", "precious");
      stdfs::create_directory(t / "dest");
      auto tree = TargetTree::open(t / "dest", true);
      ASSERT_TRUE(tree);
      const std::vector<std::string> sub{"nueva"};
      auto made = tree->create_folders(sub, 0755);
      ASSERT_TRUE(made && made->created);
      const auto there = t / "dest/nueva/x.txt";
      const auto put_theirs = [&] {
        switch (c.appears) {
          case Appears::file: write_text(there, "theirs"); break;
          case Appears::link: stdfs::create_symlink(t / "outside/victim.txt", there); break;
          case Appears::fifo: ASSERT_EQ(::mkfifo(there.c_str(), 0600), 0); break;
          case Appears::folder: stdfs::create_directory(there); break;
        }
      };
      if (before_begin) put_theirs();
      auto pending = tree->begin_file(sub, "x.txt", 0600, c.replace);
      ASSERT_TRUE(pending) << pending.error().text;
      ASSERT_TRUE(write_all(*pending, "mine"));
      if (!before_begin) put_theirs();
      auto placed = pending->commit(std::nullopt, false, c.replace);
      EXPECT_EQ(placed.has_value(), c.placed) << (placed ? "" : placed.error().text);
      if (!placed) {
        EXPECT_EQ(is_target_is_link(placed.error()), c.refused_as_link) << placed.error().text;
        if (!c.replace) {
          EXPECT_TRUE(is_target_exists(placed.error())) << placed.error().text;
        }
      }
      struct stat st{};
      ASSERT_EQ(::lstat(there.c_str(), &st), 0);
      switch (c.appears) {
        case Appears::file: EXPECT_EQ(read_text(there), c.placed ? "mine" : "theirs"); break;
        case Appears::link: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
        case Appears::fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case Appears::folder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
      }
      EXPECT_EQ(read_text(t / "outside/victim.txt"), "precious");
      EXPECT_EQ(names_in(t / "dest/nueva"), (Lines{"x.txt"}));
    }
  }
}

TEST(TargetTreePosix, NamesThatWouldLeaveTheTreeAreRefused) {
  TempDir t;
  stdfs::create_directories(t / "dest");
  auto tree = TargetTree::open(t / "dest");
  ASSERT_TRUE(tree);
  const std::vector<std::vector<std::string>> folders = {{".."}, {"a", "..", ".."}, {"/etc"}, {""}, {"."}};
  for (const auto& folder : folders) EXPECT_FALSE(tree->create_folders(folder)) << ::testing::PrintToString(folder);
  // Inside the tree a name may climb back, never above the root.
  EXPECT_TRUE(tree->create_folders(std::vector<std::string>{"a", "..", "b"}));
  EXPECT_EQ(list_tree(t.path()), (Lines{"dest/", "dest/a/", "dest/b/"}));
}

}  // namespace
}  // namespace ondaria::fs
