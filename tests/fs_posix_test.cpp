/*
 * Checks the POSIX side of the file layer against real files, folders, links and pipes. Nearly
 * every test builds its own tree under a TempDir, calls the layer, and compares the result with
 * what the test put there or with the errno the system gives. Failures come back as values holding
 * a text and an `os_code`, so tests look at the result before reading through it. Steps within a
 * test build on each other: later checks rely on files, modes and read positions left by earlier
 * ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "platform/fs.hpp"
#include "support/new_file.hpp"
#include "support/temp_dir.hpp"

namespace ondaria::fs {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Views the characters without copying them, so the text must outlive the span; the string
// literals passed here do.
std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Drains a listing into a map, so comparisons don't depend on the order the system returns
// entries. An empty optional from `next()` marks the end, while an error fails the test and
// returns what was gathered so far. EXPECT is used because gtest's ASSERT macros can't return from
// a function with a result.
std::map<std::string, EntryKind> list_all(const std::string& path) {
  std::map<std::string, EntryKind> out;
  auto listing = list_folder(path);
  EXPECT_TRUE(listing.has_value()) << listing.error().text;
  if (!listing) return out;
  for (;;) {
    auto e = listing->next();
    EXPECT_TRUE(e.has_value());
    if (!e || !*e) break;
    out[(*e)->name] = (*e)->kind;
  }
  return out;
}

TEST(FsPosix, AttributesFollowLinksAndReportSystemErrors) {
  TempDir t;
  write_text(t / "f.txt", "12345");
  std::filesystem::create_directory(t / "d");
  std::filesystem::create_symlink(t / "f.txt", t / "lf");
  std::filesystem::create_symlink(t / "d", t / "ld");

  auto f = attributes(t / "lf");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, EntryKind::file);
  EXPECT_EQ(f->size, 5u);
  EXPECT_FALSE(f->read_only);
  EXPECT_EQ(attributes(t / "ld")->kind, EntryKind::folder);

  chmod((t / "f.txt").c_str(), 0444);
  EXPECT_TRUE(attributes(t / "f.txt")->read_only);

  auto missing = attributes(t / "nada");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST(FsPosix, IdentityIgnoresSpellingAndLinks) {
  TempDir t;
  std::filesystem::create_directories(t / "a/b");
  std::filesystem::create_symlink(t / "a", t / "la");
  auto a = identity(t / "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(*identity(t / "la"), *a);
  // The system resolves `..` through `a/b`, so that folder has to exist for this spelling to reach
  // `a`.
  EXPECT_EQ(*identity(t / "a/b/.."), *a);
  EXPECT_EQ(*identity(t / "a/"), *a);
  EXPECT_NE(*identity(t / "a/b"), *a);
  EXPECT_FALSE(identity(t / "zzz"));
}

TEST(FsPosix, ListingGivesEachEntrysOwnKind) {
  TempDir t;
  // This write also brings `x` into being, which `create_directory` below needs because it makes a
  // single level only.
  write_text(t / "x/f", "1");
  std::filesystem::create_directory(t / "x/sub");
  std::filesystem::create_symlink(t / "x/sub", t / "x/link_to_folder");
  // The target never exists, so a listing that followed links could not give this entry a kind.
  std::filesystem::create_symlink(t / "nowhere", t / "x/dangling");
  mkfifo((t / "x/pipe").c_str(), 0600);

  const std::map<std::string, EntryKind> expected{{"f", EntryKind::file},
                                                  {"sub", EntryKind::folder},
                                                  {"link_to_folder", EntryKind::link},
                                                  {"dangling", EntryKind::link},
                                                  {"pipe", EntryKind::other}};
  EXPECT_EQ(list_all(t / "x"), expected);
  EXPECT_FALSE(list_folder(t / "x/f"));
  EXPECT_FALSE(list_folder(t / "missing"));
}

TEST(FsPosix, FilesReadWriteAndSeek) {
  TempDir t;
  const std::string p = t / "data.bin";
  {
    auto out = testing_support::create_or_truncate(p);
    ASSERT_TRUE(out) << out.error().text;
    ASSERT_TRUE(out->write(bytes_of("hello world")));
    ASSERT_TRUE(out->close());
    EXPECT_FALSE(out->is_open());
  }
  {
    auto in = open_for_reading(p);
    ASSERT_TRUE(in);
    EXPECT_EQ(*in->size(), 11u);
    // Skipping 6 of the 11 bytes leaves "world": the 64-byte buffer gets a short read of 5, and
    // the next read returns 0 for end of file.
    ASSERT_TRUE(in->seek(6));
    std::array<std::byte, 64> buf{};
    EXPECT_EQ(*in->read(buf), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), 5), "world");
    EXPECT_EQ(*in->read(buf), 0u);
  }
  EXPECT_FALSE(open_for_reading(t / "missing"));
}

TEST(FsPosix, CreateFoldersMakesParentsAndRefusesAFileInTheWay) {
  TempDir t;
  ASSERT_TRUE(create_folders(t / "a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b/c"));
  EXPECT_TRUE(create_folders(t / "a/b"));  // existing is fine
  write_text(t / "file", "x");
  auto blocked = create_folders(t / "file/sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().os_code, ENOTDIR);
  EXPECT_FALSE(create_folders(t / "file"));
}

TEST(FsPosix, DeleteFileRemovesReadOnlyFilesAndReportsMissingOnes) {
  TempDir t;
  write_text(t / "ro", "x");
  // Removing a name on POSIX needs write permission on the folder, not on the file, so mode 0444
  // must not stop the deletion.
  chmod((t / "ro").c_str(), 0444);
  ASSERT_TRUE(delete_file(t / "ro"));
  EXPECT_FALSE(std::filesystem::exists(t / "ro"));
  EXPECT_EQ(delete_file(t / "ro").error().os_code, ENOENT);
}

// Far beyond what a single Linux path argument may hold.
TEST(FsPosix, EveryCallWorksOnPathsLongerThanPathMax) {
  TempDir t;
  std::string deep = t.path();
  // Each level adds 6 characters, so 2100 levels give 12600, above 3 * 4096 = 12288 on Linux,
  // while each single name stays short.
  for (int i = 0; i < 2100; ++i) deep += "/nivel";
  ASSERT_GT(deep.size(), 3u * PATH_MAX);

  ASSERT_TRUE(create_folders(deep)) << create_folders(deep).error().text;
  const std::string file = deep + "/f.txt";
  {
    auto out = testing_support::create_or_truncate(file);
    ASSERT_TRUE(out) << out.error().text;
    ASSERT_TRUE(out->write(bytes_of("abc")));
  }
  auto attrs = attributes(file);
  ASSERT_TRUE(attrs);
  EXPECT_EQ(attrs->size, 3u);
  EXPECT_TRUE(identity(deep));
  EXPECT_EQ(list_all(deep), (std::map<std::string, EntryKind>{{"f.txt", EntryKind::file}}));
  {
    auto in = open_for_reading(file);
    ASSERT_TRUE(in);
    std::array<std::byte, 8> buf{};
    EXPECT_EQ(*in->read(buf), 3u);
  }
  ASSERT_TRUE(delete_file(file));
  EXPECT_FALSE(attributes(file));
}

TEST(FsPosix, CopyInSystemCopiesFromThePositionsOrDeclines) {
  TempDir t;
  write_text(t / "in.bin", "0123456789");
  auto in = open_for_reading(t / "in.bin");
  auto out = testing_support::create_or_truncate(t / "out.bin");
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(in->seek(2));
  // The result has two layers: the outer one carries a system error, the inner optional is empty
  // when the copy is declined. From position 2, five bytes are "23456"; the next call asks for 100
  // and gets the remaining "789".
  auto first = copy_in_system(*in, *out, 5);
  ASSERT_TRUE(first.has_value()) << first.error().text;
  ASSERT_TRUE(first->has_value()) << "ext4 and tmpfs copy between two regular files";
  EXPECT_EQ(**first, 5u);
  auto rest = copy_in_system(*in, *out, 100);
  ASSERT_TRUE(rest && rest->has_value());
  EXPECT_EQ(**rest, 3u);
  // Both positions moved on: the source is at its end, the target appends.
  std::byte one[1];
  EXPECT_EQ(in->read(one).value(), 0u);
  ASSERT_TRUE(out->write(bytes_of("!")));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(read_text(t / "out.bin"), "23456789!");

  // A pipe cannot be copied from inside the system: the caller is told to read itself.
  int fds[2];
  // Nothing is written and the write end stays open, so reading from this pipe would block; the
  // refusal has to come without waiting for data.
  ASSERT_EQ(::pipe(fds), 0);
  File pipe_in(fds[0]);
  File pipe_out(fds[1]);
  auto target = testing_support::create_or_truncate(t / "from-pipe.bin");
  ASSERT_TRUE(target);
  auto declined = copy_in_system(pipe_in, *target, 10);
  ASSERT_TRUE(declined.has_value()) << declined.error().text;
  EXPECT_FALSE(declined->has_value());
}

TEST(FsPosix, CurrentDirectoryIsTheProcesss) {
  auto cwd = current_directory();
  ASSERT_TRUE(cwd);
  EXPECT_EQ(*cwd, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace ondaria::fs
