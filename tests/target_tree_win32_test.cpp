// The destination tree on Windows: files are made, renamed and removed in the
// folder that was checked, through handles, whatever names are moved around
// it meanwhile. Moving a checked folder away and putting another in its place
// stands in for a junction swapped in, which Wine cannot make.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/target_tree.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_files_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"
#include "support/pending_write.hpp"

namespace ondaria::fs {
namespace {

using testing_support::LongTemp;
using testing_support::names_in;
using testing_support::put;
using testing_support::write_all;
using Lines = std::vector<std::string>;

std::string get(const std::string& long_path) {
  auto file = open_for_reading(long_path);
  if (!file) return "<" + file.error().text + ">";
  std::string all(1 << 12, '\0');
  auto n = file->read(std::as_writable_bytes(std::span(all.data(), all.size())));
  if (!n) return "<" + n.error().text + ">";
  all.resize(*n);
  return all;
}

// The one temporary name in a folder.
std::string temporary_in(const std::string& long_folder) {
  for (const auto& name : names_in(long_folder))
    if (name.starts_with(".ondaria-")) return name;
  return "<none>";
}

bool move(const std::string& from, const std::string& to) {
  return MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(), 0);
}

// Wine keeps the name each file was opened under and renames and deletes by
// it, where Windows acts on the open file itself: what happens after a name
// was moved is only shown on Windows.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(TargetTreeWin32, FilesGoIntoTheCheckedFolderWhateverNowBearsItsName) {
  LongTemp temp;
  auto tree = TargetTree::open(temp / "dest");
  ASSERT_FALSE(tree) << "the destination must exist";
  ASSERT_TRUE(create_folders(temp / "dest"));
  tree = TargetTree::open(temp / "dest");
  ASSERT_TRUE(tree) << tree.error().text;
  const std::vector<std::string> sub{"Fotos", "2019"};
  auto made = tree->create_folders(sub);
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(made->created);

  // The checked folder is moved out of the destination and another takes its
  // name: a write by name would land in the newcomer.
  if (!move(temp / "dest\\Fotos", temp / "fuera")) {
    // Windows keeps a folder with open handles below it from being moved or
    // replaced at all, which shuts the same door.
    const DWORD refused = GetLastError();
    EXPECT_TRUE(refused == ERROR_ACCESS_DENIED || refused == ERROR_SHARING_VIOLATION) << refused;
    GTEST_SKIP() << "this system does not let a folder in use be moved";
  }
  put(temp / "dest\\Fotos\\2019\\senuelo.txt", "senuelo");
  {
    auto pending = tree->begin_file(sub, "a.jpg");
    ASSERT_TRUE(pending) << pending.error().text;
    ASSERT_TRUE(write_all(*pending, "foto"));
    EXPECT_NE(temporary_in(temp / "fuera\\2019"), "<none>") << "begun in the checked folder";
    EXPECT_EQ(names_in(temp / "dest\\Fotos\\2019"), Lines{"senuelo.txt"});
    if (under_wine()) GTEST_SKIP() << "Wine renames by the name a folder was opened under";
    auto committed = pending->commit(std::nullopt, true);
    ASSERT_TRUE(committed) << committed.error().text;
  }
  EXPECT_EQ(get(temp / "fuera\\2019\\a.jpg"), "foto");
  EXPECT_EQ(names_in(temp / "dest\\Fotos\\2019"), Lines{"senuelo.txt"});
  ASSERT_TRUE(tree->finish_folder(sub, std::int64_t{1262304000} * 1000000000, std::nullopt));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(to_utf16(temp / "fuera\\2019").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x01CA8A75u) << "2010-01-01 set on the checked folder";
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 0x5C6E0000u);

  // A tree opened anew checks the names as they are now.
  auto fresh = TargetTree::open(temp / "dest");
  ASSERT_TRUE(fresh);
  auto pending = fresh->begin_file(sub, "b.jpg");
  ASSERT_TRUE(pending) << pending.error().text;
  ASSERT_TRUE(pending->commit(std::nullopt, false));
  EXPECT_EQ(names_in(temp / "dest\\Fotos\\2019"), (Lines{"b.jpg", "senuelo.txt"}));
}

TEST(TargetTreeWin32, RenamesAndRemovalsGoThroughTheFileNotItsTemporaryName) {
  if (under_wine()) GTEST_SKIP() << "Wine renames and deletes an open file by the name it was opened under";
  LongTemp temp;
  ASSERT_TRUE(create_folders(temp / "dest"));
  auto tree = TargetTree::open(temp / "dest");
  ASSERT_TRUE(tree);
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "abandoned");
    {
      auto pending = tree->begin_file({}, "nuevo.txt");
      ASSERT_TRUE(pending) << pending.error().text;
      ASSERT_TRUE(write_all(*pending, "nuestro"));
      // Someone moves our temporary file aside and puts theirs under its name.
      const std::string temporary = temporary_in(temp / "dest");
      ASSERT_TRUE(move(temp / ("dest\\" + temporary), temp / "dest\\apartado.tmp"));
      put(temp / ("dest\\" + temporary), "ajeno");
      if (committed) {
        ASSERT_TRUE(pending->commit(std::nullopt, false));
      }
      EXPECT_EQ(get(temp / ("dest\\" + temporary)), "ajeno");
      ASSERT_TRUE(delete_file(temp / ("dest\\" + temporary)));
    }
    if (committed) {
      EXPECT_EQ(get(temp / "dest\\nuevo.txt"), "nuestro");
      EXPECT_EQ(names_in(temp / "dest"), Lines{"nuevo.txt"});
      ASSERT_TRUE(delete_file(temp / "dest\\nuevo.txt"));
    } else {
      EXPECT_EQ(names_in(temp / "dest"), Lines{}) << "the abandoned file went, under whatever name it had";
    }
  }
}

TEST(TargetTreeWin32, ExistingTargetsAreReplacedOnlyWhenCheckedAndAllowed) {
  LongTemp temp;
  put(temp / "dest\\viejo.txt", "viejo");
  const std::wstring old_target = to_utf16(temp / "dest\\viejo.txt");
  ASSERT_TRUE(SetFileAttributesW(old_target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  auto tree = TargetTree::open(temp / "dest");
  ASSERT_TRUE(tree);

  {  // Told not to replace: the target stays whole and no temporary file is left.
    auto pending = tree->begin_file({}, "viejo.txt");
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->replaces().has_value());
    ASSERT_TRUE(write_all(*pending, "nuevo"));
    auto refused = pending->commit(std::nullopt, false, false);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_target_exists(refused.error())) << refused.error().text;
    EXPECT_EQ(names_in(temp / "dest"), Lines{"viejo.txt"});
  }
  {  // A file that appears after the file began is never replaced.
    for (const bool replace_existing : {false, true}) {
      auto pending = tree->begin_file({}, "tarde.txt");
      ASSERT_TRUE(pending);
      EXPECT_FALSE(pending->replaces().has_value());
      put(temp / "dest\\tarde.txt", "llegado");
      auto refused = pending->commit(std::nullopt, false, replace_existing);
      ASSERT_FALSE(refused);
      EXPECT_EQ(is_target_exists(refused.error()), !replace_existing) << refused.error().text;
      if (replace_existing) {
        EXPECT_EQ(refused.error().os_code, ERROR_ALREADY_EXISTS) << refused.error().text;
      }
      EXPECT_EQ(get(temp / "dest\\tarde.txt"), "llegado");
      ASSERT_TRUE(delete_file(temp / "dest\\tarde.txt"));
    }
  }
  {  // Replacing (the default): the old file's attributes stay with the name.
    auto pending = tree->begin_file({}, "viejo.txt");
    ASSERT_TRUE(pending);
    ASSERT_TRUE(write_all(*pending, "nuevo"));
    EXPECT_EQ(get(temp / "dest\\viejo.txt"), "viejo") << "whole until the commit";
    ASSERT_TRUE(pending->commit(std::nullopt, true));
  }
  EXPECT_EQ(get(temp / "dest\\viejo.txt"), "nuevo");
  EXPECT_EQ(GetFileAttributesW(old_target.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  {  // Not told to keep it, nothing was there and nothing came: the file is simply placed.
    auto pending = tree->begin_file({}, "solo.txt");
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->commit(std::nullopt, false, false));
  }
  EXPECT_EQ(names_in(temp / "dest"), (Lines{"solo.txt", "viejo.txt"}));
}

TEST(TargetTreeWin32, WrongNamesAndThingsInTheWayAreRefused) {
  LongTemp temp;
  put(temp / "dest\\archivo", "no soy carpeta");
  put(temp / "dest\\solo-lectura.txt", "protegido");
  ASSERT_TRUE(SetFileAttributesW(to_utf16(temp / "dest\\solo-lectura.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(create_folders(temp / "dest\\carpeta"));
  auto tree = TargetTree::open(temp / "dest");
  ASSERT_TRUE(tree);
  const struct {
    std::vector<std::string> folder;
    DWORD code;
  } folders[] = {
      {{".."}, ERROR_INVALID_NAME}, {{"a", "."}, ERROR_INVALID_NAME}, {{"a\\b"}, ERROR_INVALID_NAME},
      {{""}, ERROR_INVALID_NAME},   {{"archivo"}, ERROR_ALREADY_EXISTS}, {{"archivo", "x"}, ERROR_ALREADY_EXISTS},
  };
  for (const auto& c : folders) {
    auto refused = tree->create_folders(c.folder);
    ASSERT_FALSE(refused) << ::testing::PrintToString(c.folder);
    EXPECT_EQ(refused.error().os_code, static_cast<int>(c.code)) << ::testing::PrintToString(c.folder);
  }
  const struct {
    std::string name;
    DWORD code;
  } files[] = {{"carpeta", ERROR_ACCESS_DENIED}, {"solo-lectura.txt", ERROR_ACCESS_DENIED}, {"..", ERROR_INVALID_NAME}};
  for (const auto& c : files) {
    auto refused = tree->begin_file({}, c.name);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().os_code, static_cast<int>(c.code)) << c.name << ": " << refused.error().text;
  }
  EXPECT_EQ(names_in(temp / "dest"), (Lines{"archivo", "carpeta", "solo-lectura.txt"})) << "nothing was made";
  ASSERT_TRUE(SetFileAttributesW(to_utf16(temp / "dest\\solo-lectura.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(TargetTreeWin32, DeletesOnlyTheUnchangedFileItChecked) {
  LongTemp temp;
  put(temp / "origen\\igual.txt", "igual");
  put(temp / "origen\\cambia.txt", "antes");
  put(temp / "origen\\solo-lectura.txt", "fijo");
  ASSERT_TRUE(create_folders(temp / "origen\\carpeta"));
  const auto stamp = [](const std::string& path) {
    auto s = stamp_at(path);
    EXPECT_TRUE(s) << path;
    return s.value_or(SourceStamp{});
  };
  const SourceStamp same = stamp(temp / "origen\\igual.txt");
  const SourceStamp changes = stamp(temp / "origen\\cambia.txt");
  ASSERT_TRUE(SetFileAttributesW(to_utf16(temp / "origen\\solo-lectura.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  const SourceStamp read_only = stamp(temp / "origen\\solo-lectura.txt");
  const SourceStamp folder = stamp(temp / "origen\\carpeta");
  put(temp / "origen\\cambia.txt", "despues, mas largo");

  const struct {
    std::string name;
    SourceStamp copied;
    bool deleted;
  } cases[] = {{"igual.txt", same, true},
               {"cambia.txt", changes, false},
               {"solo-lectura.txt", read_only, true},
               {"carpeta", folder, false}};
  for (const auto& c : cases) {
    auto result = delete_if_unchanged(temp / ("origen\\" + c.name), c.copied);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text;
    EXPECT_EQ(*result, c.deleted) << c.name;
  }
  EXPECT_EQ(names_in(temp / "origen"), (Lines{"cambia.txt", "carpeta"}));
  EXPECT_EQ(get(temp / "origen\\cambia.txt"), "despues, mas largo");
  auto missing = delete_if_unchanged(temp / "origen\\igual.txt", same);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code, ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace ondaria::fs
