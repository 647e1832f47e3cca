// The source tree on Windows: folders are listed through their own handles,
// and an entry that is no longer the one listed (another file or folder put
// in its place, a link where the system lets a test make one) is neither
// read nor deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/source_tree.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_files_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"
#include "support/source_reads.hpp"

namespace ondaria::fs {
namespace {

using testing_support::find;
using testing_support::LongTemp;
using testing_support::put;
using testing_support::read_all;
using Lines = std::vector<std::string>;

// Without flags the move fails if a file already has the new name; MOVEFILE_REPLACE_EXISTING has
// to be asked for.
bool rename_path(const std::string& from, const std::string& to, DWORD flags = 0) {
  return MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(), flags);
}

// Any failure to get attributes counts as absent, and a link is looked at itself, not through its
// target.
bool exists(const std::string& path) { return GetFileAttributesW(to_utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Walks down 40 nested folders, deletes the file at the bottom by its stamp, then removes the
// folders upwards, while a second file beside the chain must survive.
TEST(SourceTreeWin32, FoldersAreListedAndEmptiedThroughTheirHandles) {
  LongTemp temp;
  // Deeper than the classic path limit.
  std::string deep = temp / "src";
  std::vector<std::string> levels;
  // Names are 25 or 26 characters, so with separators the chain alone adds 1070 characters, well
  // past MAX_PATH (260).
  for (int i = 0; i < 40; ++i) {
    levels.push_back("carpeta-de-nombre-largo-" + std::to_string(i));
    deep += "\\" + levels.back();
  }
  put(deep + "\\hondo.txt", "al fondo");
  put(temp / "src\\arriba.txt", "arriba!");
  auto tree = SourceTree::open(temp / "src");
  ASSERT_TRUE(tree) << tree.error().text;
  EXPECT_EQ(tree->root().kind, EntryKind::folder);

  auto top = tree->list(tree->root_folder());
  ASSERT_TRUE(top) << top.error().text;
  Lines names;
  for (const auto& entry : top->entries) names.push_back(entry.name);
  // No order is assumed of the listing, so the names are sorted; comparing the whole list also
  // shows that "." and ".." are not in it.
  std::ranges::sort(names);
  EXPECT_EQ(names, (Lines{"arriba.txt", levels[0]}));
  const SourceEntry* up = find(*top, "arriba.txt");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->kind, EntryKind::file);
  EXPECT_EQ(up->size, 7u);
  {
    auto opened = tree->open_file(SourceTree::file_in(tree->root_folder(), *up));
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(read_all(*opened), "arriba!");
  }

  // Every folder below the root, outermost first, kept for the removal at the end.
  std::vector<SourceFolder> chain;
  SourceFolder folder = tree->root_folder();
  // A copy to begin with, so that the loop can replace it at each level.
  SourceListing listing = *top;
  for (const auto& name : levels) {
    const SourceEntry* entry = find(listing, name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_EQ(entry->kind, EntryKind::folder);
    // Has to come before the listing is replaced at the end of the pass, because the entry was
    // found in that listing.
    folder = SourceTree::folder_in(folder, *entry);
    chain.push_back(folder);
    auto next = tree->list(folder);
    ASSERT_TRUE(next) << name << ": " << next.error().text;
    listing = std::move(*next);
  }
  const SourceEntry* bottom = find(listing, "hondo.txt");
  ASSERT_NE(bottom, nullptr);
  const SourceFile file = SourceTree::file_in(folder, *bottom);
  // Declared outside the block so that the stamp outlives the opened file, which is gone before
  // the deletion is tried.
  SourceStamp stamp;
  {
    auto opened = tree->open_file(file);
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(read_all(*opened), "al fondo");
    auto got = stamp_of(*opened);
    ASSERT_TRUE(got);
    stamp = *got;
  }
  auto deleted = tree->delete_if_unchanged(file, stamp);
  ASSERT_TRUE(deleted) << deleted.error().text;
  EXPECT_TRUE(*deleted);
  // A folder with something left in it stays; empty ones go, bottom up,
  // each reached again from the top after the walk went elsewhere.
  ASSERT_TRUE(tree->list(tree->root_folder()));
  // The outermost folder still holds the next one. That is an answer of false, not an error, and
  // nothing is removed.
  auto kept = tree->remove_empty_folder(chain.front());
  ASSERT_TRUE(kept) << kept.error().text;
  EXPECT_FALSE(*kept);
  // From level 39 up to level 0: each folder becomes empty only when the one inside it has gone.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto removed = tree->remove_empty_folder(*it);
    ASSERT_TRUE(removed) << removed.error().text;
    EXPECT_TRUE(*removed);
  }
  EXPECT_FALSE(exists(temp / ("src\\" + levels[0])));
  EXPECT_TRUE(exists(temp / "src\\arriba.txt"));
}

// File replaces file and folder replaces folder, so neither name nor kind gives the swap away;
// only the identity taken at listing time can.
TEST(SourceTreeWin32, AnotherFileOrFolderPutInAListedPlaceIsNotTheSource) {
  LongTemp temp;
  put(temp / "src\\f.txt", "mine");
  put(temp / "src\\sub\\g.txt", "mine too");
  put(temp / "outside\\secret.txt", "not yours");
  put(temp / "outside\\g.txt", "not yours either");
  auto tree = SourceTree::open(temp / "src");
  ASSERT_TRUE(tree) << tree.error().text;
  auto listing = tree->list(tree->root_folder());
  ASSERT_TRUE(listing) << listing.error().text;
  const SourceEntry* f = find(*listing, "f.txt");
  const SourceEntry* sub = find(*listing, "sub");
  ASSERT_TRUE(f && sub);

  // The order matters: secret.txt must leave outside before that folder is itself renamed, and
  // f.txt exists, so replacing has to be allowed.
  ASSERT_TRUE(rename_path(temp / "outside\\secret.txt", temp / "src\\f.txt", MOVEFILE_REPLACE_EXISTING));
  // The old folder must free the name first, since MoveFileExW does not replace an existing
  // folder.
  ASSERT_TRUE(rename_path(temp / "src\\sub", temp / "away"));
  ASSERT_TRUE(rename_path(temp / "outside", temp / "src\\sub"));

  const SourceFile file = SourceTree::file_in(tree->root_folder(), *f);
  auto opened = tree->open_file(file);
  ASSERT_FALSE(opened) << "read " << read_all(*opened);
  EXPECT_TRUE(is_source_changed(opened.error())) << opened.error().text;
  SourceStamp stamp;
  // This is the identity of the first f.txt, while the name now belongs to what was secret.txt, so
  // the deletion must not happen.
  stamp.identity = f->identity;
  auto deleted = tree->delete_if_unchanged(file, stamp);
  EXPECT_FALSE(deleted && *deleted);
  EXPECT_TRUE(exists(temp / "src\\f.txt"));

  const SourceFolder folder = SourceTree::folder_in(tree->root_folder(), *sub);
  // Both folders hold a g.txt, so a listing let through by mistake would look right by its names.
  auto inside = tree->list(folder);
  ASSERT_FALSE(inside);
  EXPECT_TRUE(is_source_changed(inside.error())) << inside.error().text;
  auto removed = tree->remove_empty_folder(folder);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(is_source_changed(removed.error())) << removed.error().text;
  // This g.txt came with the folder from outside, and the refused removal has to leave it there.
  EXPECT_TRUE(exists(temp / "src\\sub\\g.txt"));
}

TEST(SourceTreeWin32, ALinkPutInAListedPlaceIsNeverFollowed) {
  LongTemp temp;
  put(temp / "src\\f.txt", "mine");
  put(temp / "outside\\secret.txt", "not yours");
  auto tree = SourceTree::open(temp / "src");
  ASSERT_TRUE(tree);
  auto listing = tree->list(tree->root_folder());
  ASSERT_TRUE(listing);
  const SourceEntry* f = find(*listing, "f.txt");
  ASSERT_NE(f, nullptr);
  // CreateSymbolicLinkW fails on a name already in use, so the listed file has to go first.
  ASSERT_TRUE(DeleteFileW(to_utf16(temp / "src\\f.txt").c_str()));
  const std::wstring link = to_utf16(temp / "src\\f.txt");
  // The flag lets an ordinary user make the link where developer mode is on; elsewhere the call
  // needs a privilege and may fail, which the check below turns into a skip.
  const bool made = CreateSymbolicLinkW(link.c_str(), to_utf16(temp / "outside\\secret.txt").c_str(),
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Wine may answer yes and make something that is no reparse point.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  // The attributes are those of the link itself, so the reparse bit tells a real link from a plain
  // file made in its place.
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system lets no test make a symbolic link";
  // The entry still says "file", with the identity of the deleted one; opening must stop at the
  // link and not reach secret.txt.
  auto opened = tree->open_file(SourceTree::file_in(tree->root_folder(), *f));
  ASSERT_FALSE(opened) << "read " << read_all(*opened);
  EXPECT_TRUE(is_source_changed(opened.error())) << opened.error().text;
}

}  // namespace
}  // namespace ondaria::fs
