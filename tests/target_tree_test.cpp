// The destination tree's promises that hold on every system: a file told not
// to replace anything never does, whenever its target appeared, and a folder
// is taken back only while it is the empty one that was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/target_tree.hpp"
#include "support/pending_write.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria::fs {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_all;
using testing_support::write_text;
using testing_zip::list_tree;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

TEST(TargetTree, AFileNotToReplaceNeverReplacesWhateverAppears) {
  // Both ways a file can begin (POSIX: with no name, or a hidden temporary one).
  for (const bool unnamed : {true, false}) {
    TempDir t;
    write_text(t / "dest/ya.txt", "old");
    auto tree = TargetTree::open(t / "dest", unnamed);
    ASSERT_TRUE(tree) << tree.error().text;

    // Already there when the file begins: refused before any byte is written.
    auto refused = tree->begin_file({}, "ya.txt", 0644, false);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_target_exists(refused.error())) << refused.error().text;
    EXPECT_FALSE(is_target_is_link(refused.error()));

    // Appears while the file is written: the placing itself refuses.
    auto racing = tree->begin_file({}, "aparece.txt", 0644, false);
    ASSERT_TRUE(racing) << racing.error().text;
    ASSERT_TRUE(write_all(*racing, "mine"));
    write_text(t / "dest/aparece.txt", "theirs");
    auto placed = racing->commit(std::nullopt, false, false);
    ASSERT_FALSE(placed) << unnamed;
    EXPECT_TRUE(is_target_exists(placed.error())) << placed.error().text;
    EXPECT_EQ(read_text(t / "dest/aparece.txt"), "theirs") << unnamed;

    // Was there when it began, gone when it is placed: simply written.
    auto gone = tree->begin_file({}, "ya.txt", 0644, true);
    ASSERT_TRUE(gone) << gone.error().text;
    ASSERT_TRUE(write_all(*gone, "new"));
    stdfs::remove(t / "dest/ya.txt");
    ASSERT_TRUE(gone->commit(std::nullopt, false, false)) << unnamed;
    EXPECT_EQ(read_text(t / "dest/ya.txt"), "new") << unnamed;

    // Nothing half-written or temporary is left beside them.
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"aparece.txt", "ya.txt"})) << unnamed;
  }
}

TEST(TargetTree, AMadeFolderIsRemovedOnlyWhileItIsEmptyAndStillTheOneMade) {
  TempDir t;
  stdfs::create_directories(t / "dest");
  auto tree = TargetTree::open(t / "dest");
  ASSERT_TRUE(tree);
  const Lines empty{"vacia"}, full{"llena"}, swapped{"cambiada"};
  auto made_empty = tree->create_folders(empty);
  auto made_full = tree->create_folders(full);
  auto made_swapped = tree->create_folders(swapped);
  ASSERT_TRUE(made_empty && made_full && made_swapped);
  EXPECT_TRUE(made_empty->created);
  write_text(t / "dest/llena/dato.txt", "x");
  // Another folder of the same name now, not the one made (which is kept
  // aside, so its identity cannot be handed to the new one).
  stdfs::rename(t / "dest/cambiada", t / "aparte");
  stdfs::create_directories(t / "dest/cambiada");

  const auto removed = [&](const Lines& folder, const FileIdentity& made) -> std::string {
    auto r = tree->remove_folder_if_empty(folder, made);
    return r ? (*r ? "removed" : "kept") : "error: " + r.error().text;
  };
  EXPECT_EQ(removed(empty, made_empty->identity), "removed");
  EXPECT_EQ(removed(full, made_full->identity), "kept");
  EXPECT_EQ(removed(swapped, made_swapped->identity), "kept");
  EXPECT_EQ(removed(empty, made_empty->identity), "kept");  // gone already
  EXPECT_EQ(removed({}, made_empty->identity), "kept");     // never the root
  EXPECT_EQ(list_tree(t / "dest"), (Lines{"cambiada/", "llena/", "llena/dato.txt"}));
}

}  // namespace
}  // namespace ondaria::fs
