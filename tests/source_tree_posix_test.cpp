// The source tree on its own: an entry swapped after its folder was listed is
// never followed, read or deleted, and a very deep tree is walked with a
// handful of descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/source_tree.hpp"
#include "support/source_reads.hpp"
#include "support/temp_dir.hpp"

namespace ondaria::fs {
namespace {

using testing_support::find;
using testing_support::read_all;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
namespace stdfs = std::filesystem;

// Lowers the descriptor limit for one test, and puts it back.
class DescriptorLimit {
 public:
  // Only the soft limit is lowered: the copy keeps the hard limit read a line earlier, and an
  // unprivileged process may raise its soft limit again only as far as the hard one.
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Runs on a failed ASSERT too, since that is a return from the test body, so later tests in the
  // process get the old limit back.
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_{};
};

TEST(SourceTreePosix, AnEntrySwappedAfterTheListingIsNeverFollowedOrRead) {
  struct Case {
    const char* label;
    const char* name;  // the entry of src/ that changes
    // Runs between the listing and the first use of the listed entry, so the entry always
    // describes what was there before.
    std::function<void(const TempDir&)> swap;
  };
  const std::vector<Case> cases = {
      {"a file replaced by a link to a file outside", "f.txt",
       [](const TempDir& t) {
         stdfs::remove(t / "src/f.txt");
         stdfs::create_symlink(t / "outside/secret.txt", t / "src/f.txt");
       }},
      {"a file replaced by a pipe", "f.txt",
       [](const TempDir& t) {
         // Opening a pipe for reading in the ordinary way waits for a writer, and none ever comes
         // here: following the name would hang the test instead of failing it.
         stdfs::remove(t / "src/f.txt");
         ASSERT_EQ(::mkfifo((t / "src/f.txt").c_str(), 0600), 0);
       }},
      {"a file replaced by another file", "f.txt",
       [](const TempDir& t) { stdfs::rename(t / "outside/secret.txt", t / "src/f.txt"); }},
      {"a folder replaced by a link to a folder outside", "sub",
       [](const TempDir& t) {
         // Moved aside, not deleted, so the listed folder still exists elsewhere and its identity
         // cannot pass to whatever takes its name.
         stdfs::rename(t / "src/sub", t / "away");
         stdfs::create_symlink(t / "outside", t / "src/sub");
       }},
      {"a folder replaced by another folder", "sub",
       [](const TempDir& t) {
         stdfs::rename(t / "src/sub", t / "away");
         stdfs::rename(t / "outside", t / "src/sub");
       }},
  };
  for (const auto& c : cases) {
    // Each swap spoils the tree it works on, so every case builds its own.
    TempDir t;
    write_text(t / "src/f.txt", "mine");
    write_text(t / "src/sub/g.txt", "mine too");
    write_text(t / "outside/secret.txt", "not yours");
    write_text(t / "outside/g.txt", "not yours either");
    auto tree = SourceTree::open(t / "src");
    ASSERT_TRUE(tree) << tree.error().text;
    auto listing = tree->list(tree->root_folder());
    ASSERT_TRUE(listing) << listing.error().text;
    const SourceEntry* entry = find(*listing, c.name);
    ASSERT_NE(entry, nullptr) << c.label;
    c.swap(t);

    // The kind is the one seen at listing time: a file that has since become a pipe or a link
    // still takes this branch, and a folder that became a link takes the other.
    if (entry->kind == EntryKind::file) {
      const SourceFile file = SourceTree::file_in(tree->root_folder(), *entry);
      auto opened = tree->open_file(file);
      // The streamed text is evaluated only when the assertion fails, which is exactly when there
      // is an opened file to read.
      ASSERT_FALSE(opened) << c.label << ": read " << read_all(*opened);
      EXPECT_TRUE(is_source_changed(opened.error())) << c.label << ": " << opened.error().text;
      // No file could be opened to take a stamp from, so this one carries just the identity from
      // the listing; its other fields keep their defaults.
      SourceStamp stamp;
      stamp.identity = entry->identity;
      auto deleted = tree->delete_if_unchanged(file, stamp);
      // Either an error or a plain false will do here; what must not come back is true, a
      // deletion.
      EXPECT_FALSE(deleted && *deleted) << c.label;
    } else {
      const SourceFolder folder = SourceTree::folder_in(tree->root_folder(), *entry);
      auto inside = tree->list(folder);
      ASSERT_FALSE(inside) << c.label;
      EXPECT_TRUE(is_source_changed(inside.error())) << c.label << ": " << inside.error().text;
      // Stricter than the file case: a plain false is not enough, the refusal has to be an error
      // of the changed kind.
      auto removed = tree->remove_empty_folder(folder);
      ASSERT_FALSE(removed) << c.label;
      EXPECT_TRUE(is_source_changed(removed.error())) << c.label;
    }
    // Whatever was swapped in is where it was, whole.
    const std::string outside = stdfs::exists(t / "outside") ? t / "outside" : t / "src/sub";
    if (stdfs::exists(outside + "/g.txt")) EXPECT_EQ(read_text(outside + "/g.txt"), "not yours either") << c.label;
    // exists() follows links and is_symlink() does not, so a link counts as present whatever its
    // target.
    EXPECT_TRUE(stdfs::exists(t / "src/f.txt") || stdfs::is_symlink(t / "src/f.txt")) << c.label;
  }
}

// Whether an error means a changed source travels apart from its wording, so callers may reword
// the text freely but must not recognise the error by it.
TEST(SourceTreePosix, ErrorsOfAChangedSourceAreToldByKindWithOrWithoutTheirPath) {
  EXPECT_TRUE(is_source_changed(source_changed()));
  EXPECT_EQ(source_changed_at("sub/dato.bin").text, "el origen cambio durante la operacion: sub/dato.bin");
  EXPECT_TRUE(is_source_changed(source_changed_at("sub/dato.bin")));
  // The text never decides: the same words from elsewhere are no change.
  EXPECT_FALSE(is_source_changed(plain_error("el origen cambio durante la operacion")));
  EXPECT_FALSE(is_source_changed(Error{"el origen cambio durante la operacion", 2}));
  // Named in place by a caller, it is still one.
  Error located = source_changed();
  // Only the text is replaced, giving "sub: " and the old words; the rest of the error, which is
  // what the check goes by, is untouched.
  located.text = "sub: " + located.text;
  EXPECT_TRUE(is_source_changed(located));
}

// Folders are src/a/b/c and src/a/d. The tree has to get from a held c to d after b has moved, and
// then must refuse c once its old path leads through a link.
TEST(SourceTreePosix, AFolderMovedWhileHeldIsReachedAgainByItsNames) {
  TempDir t;
  write_text(t / "src/a/b/c/deep.txt", "deep");
  write_text(t / "src/a/d/side.txt", "side");
  auto tree = SourceTree::open(t / "src");
  ASSERT_TRUE(tree);
  // ASSERT cannot be used in a lambda that returns a value, so failures are recorded with EXPECT
  // and an empty folder is returned.
  const auto folder_named = [&](const SourceFolder& parent, const std::string& name) {
    auto listing = tree->list(parent);
    EXPECT_TRUE(listing) << name;
    const SourceEntry* entry = listing ? find(*listing, name) : nullptr;
    EXPECT_NE(entry, nullptr) << name;
    return entry ? SourceTree::folder_in(parent, *entry) : SourceFolder();
  };
  const SourceFolder a = folder_named(tree->root_folder(), "a");
  const SourceFolder b = folder_named(a, "b");
  const SourceFolder d = folder_named(a, "d");
  const SourceFolder c = folder_named(b, "c");
  ASSERT_TRUE(tree->list(c));  // c is held now
  // b leaves a: climbing from c with ".." no longer meets a.
  stdfs::rename(t / "src/a/b", t / "src/b_moved");
  // Climbing from c now gives b_moved and then src, not a, so d is found only by starting at the
  // root and going down through a.
  auto side = tree->list(d);
  ASSERT_TRUE(side) << side.error().text;
  ASSERT_EQ(side->entries.size(), 1u);
  EXPECT_EQ(side->entries[0].name, "side.txt");
  // And a link where b was is not gone through on the way back down.
  stdfs::create_symlink(t / "src/b_moved", t / "src/a/b");
  // The link leads to the very same c, with the identity it was listed with, so comparing c alone
  // would accept it. The refusal has to come from a/b being a link.
  auto again = tree->list(c);
  ASSERT_FALSE(again);
  EXPECT_TRUE(is_source_changed(again.error()));
}

TEST(SourceTreePosix, ATreeThousandsOfLevelsDeepIsWalkedAndRemovedWithAFewDescriptors) {
  TempDir t;
  // Each level adds the two characters "/d", so the deepest path is over 6000 characters, against
  // a PATH_MAX of 4096 on Linux.
  constexpr int kDepth = 3000;
  // Made relative to each level: the whole path is far beyond PATH_MAX.
  {
    stdfs::create_directories(t / "src");
    // O_PATH is enough, because the descriptor serves only as the base for the calls made relative
    // to it.
    int dir = ::open((t / "src").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < kDepth; ++i) {
      ASSERT_EQ(::mkdirat(dir, "d", 0755), 0);
      const int side = ::openat(dir, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(side, 0);
      ASSERT_EQ(::write(side, "x", 1), 1);
      ::close(side);
      // The next level is opened before the current one is closed, since its name is resolved from
      // there; at most two levels are open at a time.
      const int next = ::openat(dir, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      ASSERT_GE(next, 0);
      dir = next;
    }
    ::close(dir);
  }
  // Set after the tree is built and far below its 3001 folders, so one descriptor per level would
  // run out early. Declared after the temporary folder, it is undone before that folder is cleaned
  // up.
  DescriptorLimit limit(32);
  auto tree = SourceTree::open(t / "src");
  ASSERT_TRUE(tree);
  // Down to the bottom, reading every level's file, then back up removing
  // each file and folder by handle, as a move does.
  struct Level {
    // What the way back needs for one level; nothing is listed again while removing.
    SourceFolder folder;
    SourceFile file;
    SourceStamp stamp;
  };
  std::vector<Level> levels;
  SourceFolder folder = tree->root_folder();
  // Runs kDepth + 1 times: levels 0 to 2999 hold "f" and "d", and level 3000 is the empty bottom.
  for (int i = 0; i <= kDepth; ++i) {
    auto listing = tree->list(folder);
    ASSERT_TRUE(listing) << i << ": " << listing.error().text;
    // Takes the folder before the end of this pass moves it on to the child.
    Level level{folder, {}, {}};
    if (i < kDepth) {
      const SourceEntry* file = find(*listing, "f");
      ASSERT_NE(file, nullptr);
      level.file = SourceTree::file_in(folder, *file);
      auto opened = tree->open_file(level.file);
      ASSERT_TRUE(opened) << i << ": " << opened.error().text;
      auto stamp = stamp_of(*opened);
      ASSERT_TRUE(stamp);
      level.stamp = *stamp;
      EXPECT_EQ(read_all(*opened), "x");
      const SourceEntry* down = find(*listing, "d");
      ASSERT_NE(down, nullptr);
      folder = SourceTree::folder_in(folder, *down);
    }
    levels.push_back(std::move(level));
  }
  // Deepest first: by the time a folder is reached its child went in the previous pass and its
  // file goes just before it, so it is empty.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    // The bottom level never had a file, and its file and stamp are blank.
    if (level != levels.rbegin()) {
      auto deleted = tree->delete_if_unchanged(level->file, level->stamp);
      ASSERT_TRUE(deleted && *deleted);
    }
    if (level->folder.is_root()) continue;
    auto removed = tree->remove_empty_folder(level->folder);
    ASSERT_TRUE(removed) << removed.error().text;
    ASSERT_TRUE(*removed);
  }
  EXPECT_TRUE(stdfs::is_empty(t / "src"));
}

}  // namespace
}  // namespace ondaria::fs
