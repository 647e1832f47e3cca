// The Win32 file layer on real folders, through extended-length names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"

namespace ondaria {
namespace {

using testing_support::LongTemp;

void put(const std::string& path, const std::string& content) {
  auto file = testing_support::create_or_truncate(path);
  ASSERT_TRUE(file) << path.size() << " chars: " << file.error().text;
  ASSERT_TRUE(file->write(std::as_bytes(std::span(content.data(), content.size()))));
  ASSERT_TRUE(file->close());
}

std::string get(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return "<" + file.error().text + ">";
  std::string all;
  std::vector<std::byte> chunk(7);  // small on purpose: several reads per file
  for (;;) {
    auto n = file->read(chunk);
    if (!n) return "<" + n.error().text + ">";
    if (*n == 0) return all;
    all.append(reinterpret_cast<const char*>(chunk.data()), *n);
  }
}

std::map<std::string, fs::EntryKind> listing(const std::string& folder) {
  std::map<std::string, fs::EntryKind> entries;
  auto list = fs::list_folder(folder);
  EXPECT_TRUE(list) << list.error().text;
  if (!list) return entries;
  for (;;) {
    auto entry = list->next();
    EXPECT_TRUE(entry) << entry.error().text;
    if (!entry || !*entry) return entries;
    entries[(*entry)->name] = (*entry)->kind;
  }
}

void set_read_only(const std::string& path) {
  const std::wstring wide = to_utf16(path);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

bool exists(const std::string& path) { return fs::attributes(path).has_value(); }

TEST(Utf16Win32, ConvertsBothWaysAndReplacesIllFormedInput) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case round_trips[] = {
      {"", L""},
      {"C:\\Datos\\a.txt", L"C:\\Datos\\a.txt"},
      {"ca\xC3\xB1" "a \xE2\x82\xAC", L"ca\u00F1a \u20AC"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : round_trips) {
    EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  // A lone surrogate from a file name, and bytes that are not UTF-8.
  EXPECT_EQ(to_utf8(std::wstring(L"a\xD800" L"b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_utf8(std::wstring(L"x\xDC00")), "x\xEF\xBF\xBD");
  EXPECT_EQ(to_utf16("a\xFF" "b"), std::wstring(L"a\xFFFD" L"b"));
}

TEST(ErrorWin32, SystemTextTrimmedThenCode) {
  for (int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    const Error e = os_error(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(e.text.size(), tail.size() + 1);
    EXPECT_EQ(e.text.substr(e.text.size() - tail.size()), tail);
    const char before = e.text[e.text.size() - tail.size() - 1];
    EXPECT_FALSE(before == ' ' || before == '\r' || before == '\n' || before == '\t') << e.text;
    EXPECT_EQ(e.text.find('\n'), std::string::npos) << e.text;
    EXPECT_EQ(e.os_code, code);
  }
  EXPECT_NE(os_error(ERROR_FILE_NOT_FOUND).text, os_error(ERROR_ACCESS_DENIED).text);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(last_os_error().text, os_error(ERROR_ACCESS_DENIED).text);
  // A code the system has no text for still gives a readable line.
  EXPECT_EQ(os_error(0x2FFFFFFF).text, "Unknown error (os error 805306367)");
  // Running out of handles is said as such.
  EXPECT_EQ(os_error(ERROR_TOO_MANY_OPEN_FILES).text, "Se alcanzo el limite de archivos abiertos del sistema (os error 4)");
}

TEST(FsWin32, TreeFarPastTheClassicLimit) {
  LongTemp temp;
  // Six levels of 180-character names and a non-ASCII one: well over 1,000 characters.
  std::string folder = temp.path();
  for (int level = 0; level < 6; ++level) folder += "\\" + std::string(180, static_cast<char>('a' + level));
  folder += "\\\xC3\xB1" "and\xC3\xBA";
  ASSERT_GT(folder.size(), 1100u);

  ASSERT_TRUE(fs::create_folders(folder + "\\"));
  ASSERT_TRUE(fs::create_folders(folder)) << "an existing folder is fine";
  const std::string file = folder + "\\datos.bin";
  put(file, "contenido largo");
  EXPECT_EQ(get(file), "contenido largo");

  auto attrs = fs::attributes(file);
  ASSERT_TRUE(attrs) << attrs.error().text;
  EXPECT_EQ(attrs->kind, fs::EntryKind::file);
  EXPECT_EQ(attrs->size, 15u);
  EXPECT_FALSE(attrs->read_only);
  EXPECT_EQ(fs::attributes(folder)->kind, fs::EntryKind::folder);

  fs::create_folders(folder + "\\sub");
  EXPECT_EQ(listing(folder), (std::map<std::string, fs::EntryKind>{{"datos.bin", fs::EntryKind::file},
                                                                     {"sub", fs::EntryKind::folder}}));

  // The same file under a second name has the same identity; another file does not.
  const std::string top_file = temp.path() + "\\corto.txt";
  put(top_file, "x");
  auto by_long = fs::identity(top_file);
  auto by_plain = fs::identity(temp.plain() + "\\CORTO.TXT");
  ASSERT_TRUE(by_long && by_plain);
  EXPECT_EQ(*by_long, *by_plain);
  EXPECT_NE(*by_long, *fs::identity(file));

  // The chain climbs from the folder through each real parent to the volume's root.
  auto chain = fs::identity_chain(folder);
  ASSERT_TRUE(chain) << chain.error().text;
  ASSERT_GE(chain->size(), 9u);
  EXPECT_EQ(chain->at(0), *fs::identity(folder));
  EXPECT_EQ(chain->at(1), *fs::identity(folder.substr(0, folder.rfind('\\'))));
  EXPECT_EQ(chain->back(), *fs::identity("\\\\?\\" + temp.plain().substr(0, 3)));
  EXPECT_EQ(fs::identity_chain(temp.plain() + "\\" + std::string(180, 'a'))->size(), chain->size() - 6);

  const std::string first = temp.path() + "\\" + std::string(180, 'a');
  ASSERT_TRUE(fs::remove_tree(first));
  EXPECT_FALSE(exists(first));
  EXPECT_TRUE(exists(top_file));
}

// Nested folders come down deepest first. (Depth itself is the POSIX suite's
// job: Wine resolves each name level by level, so thousands of levels take minutes.)
TEST(FsWin32, NestedTreeRemovedDeepestFirst) {
  LongTemp temp;
  std::string deepest = temp.path() + "\\raiz";
  for (int level = 0; level < 120; ++level) deepest += "\\d";
  ASSERT_TRUE(fs::create_folders(deepest));
  put(deepest + "\\hoja.txt", "hoja");
  set_read_only(deepest + "\\hoja.txt");
  ASSERT_TRUE(fs::remove_tree(temp.path() + "\\raiz"));
  EXPECT_FALSE(exists(temp.path() + "\\raiz"));
}

TEST(FsWin32, ReadOnlyFiles) {
  LongTemp temp;
  const std::string file = temp / "solo-lectura.txt";
  put(file, "original");
  set_read_only(file);
  EXPECT_TRUE(fs::attributes(file)->read_only);

  // An existing read-only target is refused with the access-denied text and left as it was.
  auto refused = testing_support::create_or_truncate(file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, os_error(ERROR_ACCESS_DENIED).text);
  EXPECT_EQ(get(file), "original");

  // ...but it can be deleted.
  ASSERT_TRUE(fs::delete_file(file)) << fs::delete_file(file).error().text;
  EXPECT_FALSE(exists(file));

  // A read-only file and a read-only folder inside a tree go with the tree.
  fs::create_folders(temp / "arbol\\bloqueada");
  put(temp / "arbol\\bloqueada\\f.txt", "f");
  set_read_only(temp / "arbol\\bloqueada\\f.txt");
  set_read_only(temp / "arbol\\bloqueada");
  ASSERT_TRUE(fs::remove_tree(temp / "arbol"));
  EXPECT_FALSE(exists(temp / "arbol"));
}

TEST(FsWin32, CreateOrTruncateCutsAndKeepsAttributes) {
  LongTemp temp;
  const std::string file = temp / "oculto.txt";
  put(file, "mucho texto aqui");
  const std::wstring wide = to_utf16(file);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  put(file, "poco");
  EXPECT_EQ(get(file), "poco");
  EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(FsWin32, FilesAreSharedWhileOpen) {
  LongTemp temp;
  const std::string file = temp / "compartido.txt";
  put(file, "abc");
  auto reader = fs::open_for_reading(file);
  ASSERT_TRUE(reader);
  auto second = fs::open_for_reading(file);
  EXPECT_TRUE(second) << "others may read";
  put(file, "de nuevo");  // others may write
  std::vector<std::byte> buffer(64);
  auto n = reader->read(buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *n), "de nuevo");
  EXPECT_EQ(*reader->size(), 8u);
  ASSERT_TRUE(reader->seek(3));
  EXPECT_EQ(*reader->read(buffer), 5u);
  EXPECT_TRUE(fs::delete_file(file)) << "others may delete";
}

TEST(FsWin32, FailuresCarrySystemCodes) {
  LongTemp temp;
  const std::string missing = temp / "no-existe";
  EXPECT_EQ(fs::attributes(missing).error().os_code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fs::open_for_reading(missing).error().os_code, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::list_folder(missing));
  EXPECT_EQ(fs::delete_file(missing).error().os_code, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::remove_tree(missing));

  put(temp / "archivo", "x");
  EXPECT_FALSE(fs::create_folders(temp / "archivo")) << "a file is in the way";
  EXPECT_FALSE(fs::create_folders(temp / "archivo\\debajo"));
  EXPECT_FALSE(testing_support::create_or_truncate(temp.path())) << "a folder of the same name";
  EXPECT_FALSE(fs::create_folders("\\\\?\\"));

  // An empty folder lists nothing.
  fs::create_folders(temp / "vacia");
  EXPECT_TRUE(listing(temp / "vacia").empty());
}

TEST(FsWin32, CurrentDirectory) {
  LongTemp temp;
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring saved(n, L'\0');
  saved.resize(GetCurrentDirectoryW(n, saved.data()));
  ASSERT_TRUE(SetCurrentDirectoryW(to_utf16(temp.plain()).c_str()));
  auto current = fs::current_directory();
  SetCurrentDirectoryW(saved.c_str());
  ASSERT_TRUE(current) << current.error().text;
  EXPECT_TRUE(current.value() == temp.plain() || current.value() == temp.plain() + "\\") << current.value();
}

// Links need the system's help to exist at all; where it cannot make them the
// test says so instead of passing. (Wine 8 answers success and makes nothing.)
bool make_link(const std::string& link, const std::string& target, bool folder) {
  DWORD flags = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  flags |= 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
  const std::wstring wide = to_utf16(link);
  if (!CreateSymbolicLinkW(wide.c_str(), to_utf16(target).c_str(), flags)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(FsWin32, LinksListedAsLinksAndNeverFollowedOnRemoval) {
  LongTemp temp;
  fs::create_folders(temp / "fuera");
  put(temp / "fuera\\tesoro.txt", "no tocar");
  fs::create_folders(temp / "arbol");
  put(temp / "arbol\\normal.txt", "n");
  if (!make_link(temp / "arbol\\enlace-carpeta", temp / "fuera", true) ||
      !make_link(temp / "arbol\\enlace-archivo", temp / "fuera\\tesoro.txt", false))
    GTEST_SKIP() << "this system cannot create symbolic links (error " << GetLastError() << ")";

  EXPECT_EQ(listing(temp / "arbol"), (std::map<std::string, fs::EntryKind>{
                                         {"enlace-archivo", fs::EntryKind::link},
                                         {"enlace-carpeta", fs::EntryKind::link},
                                         {"normal.txt", fs::EntryKind::file}}));
  // Attributes follow the link to what it names.
  EXPECT_EQ(fs::attributes(temp / "arbol\\enlace-carpeta")->kind, fs::EntryKind::folder);
  EXPECT_EQ(fs::attributes(temp / "arbol\\enlace-archivo")->size, 8u);

  ASSERT_TRUE(fs::remove_tree(temp / "arbol"));
  EXPECT_FALSE(exists(temp / "arbol"));
  EXPECT_EQ(get(temp / "fuera\\tesoro.txt"), "no tocar");

  // A tree whose own name is a link goes as a link.
  ASSERT_TRUE(make_link(temp / "atajo", temp / "fuera", true));
  ASSERT_TRUE(fs::remove_tree(temp / "atajo"));
  EXPECT_EQ(get(temp / "fuera\\tesoro.txt"), "no tocar");
}

}  // namespace
}  // namespace ondaria
