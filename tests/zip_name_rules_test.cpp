/*
 * Checks the string rules for archive and entry names: which paths count as ZIP files, which entry
 * names may be written below an output folder, and how names are split, shown and stripped of
 * their extension. Two tables of NameCase rows drive the parameterized suites, and plain tests
 * cover the other helpers. The checks work on strings alone, so Windows and Unix spellings are
 * both tried whatever system runs them.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip/zip_name_rules.hpp"

namespace ondaria {
namespace {

struct NameCase {
  // A std::string keeps its length, so the row built from "a\0b.txt"s arrives with all seven
  // characters and is not cut to "a".
  std::string name;
  bool expected;
};

class ZipNameRecognition : public testing::TestWithParam<NameCase> {};

TEST_P(ZipNameRecognition, LooksOnlyAtTheFinalExtension) {
  EXPECT_EQ(is_zip_name(GetParam().name), GetParam().expected) << GetParam().name;
}

// "/datos/.zip" is refused because nothing stands before the dot in the final name, while "..zip"
// still has a dot there and passes.
INSTANTIATE_TEST_SUITE_P(Table, ZipNameRecognition,
                         testing::Values(NameCase{"/datos/Fotos.ZIP", true}, NameCase{"/datos/fotos.zip", true},
                                         NameCase{"/datos/a.b.Zip", true}, NameCase{"C:\\Datos\\copia.tar.zip", true},
                                         NameCase{"x.zIp", true}, NameCase{"..zip", true},
                                         NameCase{"/datos/fotos.zipx", false}, NameCase{"/datos/fotos.zip.bak", false},
                                         NameCase{"/datos/.zip", false}, NameCase{"C:\\Datos\\.zip", false},
                                         NameCase{"/datos.zip/fotos", false}, NameCase{"/datos/zip", false},
                                         NameCase{"/datos/fotos.zi", false}, NameCase{"", false}));

class EntryNameSafety : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameSafety, StaysInsideTheOutputFolder) {
  EXPECT_EQ(safe_entry_path(GetParam().name), GetParam().expected) << GetParam().name;
}

using namespace std::string_literals;
// Depth decides the rows with "..": "a/b/../../c" goes 1, 2, 1, 0, 1 and passes, "a/../../b.txt"
// goes 1, 0, -1 and is refused. A colon means a drive only after a single leading letter, so "1:x"
// and "a/C:/x" pass.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameSafety,
    testing::Values(
        // refused
        NameCase{"../a.txt", false}, NameCase{"a/../../b.txt", false}, NameCase{"/etc/x", false},
        NameCase{"C:\\x", false}, NameCase{"C:x", false}, NameCase{"\\\\server\\share\\x", false},
        NameCase{"a\0b.txt"s, false}, NameCase{"..", false}, NameCase{"..\\x", false}, NameCase{"\\x", false},
        NameCase{"//server/share/x", false}, NameCase{"\\\\?\\C:\\x", false}, NameCase{"\\\\.\\COM1", false},
        NameCase{"z:", false}, NameCase{"a\\..\\..\\b", false}, NameCase{"./../x", false},
        // accepted
        NameCase{"docs/a.txt", true}, NameCase{"docs\\a.txt", true}, NameCase{"a/./b.txt", true},
        NameCase{"a/../b.txt", true}, NameCase{"docs/", true}, NameCase{"a/b/../../c", true},
        NameCase{"...", true}, NameCase{"1:x", true}, NameCase{"a/C:/x", true}, NameCase{"./a", true}));

TEST(ZipNameRules, OutputFolderDropsTheExtensionOfTheFinalNameOnly) {
  EXPECT_EQ(without_extension("D:\\Salida\\Fotos.ZIP"), "D:\\Salida\\Fotos");
  EXPECT_EQ(without_extension("D:\\Salida\\copia.tar.zip"), "D:\\Salida\\copia.tar");
  EXPECT_EQ(without_extension("/salida/a.b/fotos.zip"), "/salida/a.b/fotos");
  // A final name that is only ".zip" has no extension to drop, so the path comes back unchanged.
  EXPECT_EQ(without_extension("/salida/a.b/.zip"), "/salida/a.b/.zip");
}

TEST(ZipNameRules, FolderEntriesEndWithEitherSeparator) {
  EXPECT_TRUE(is_folder_entry("docs/"));
  EXPECT_TRUE(is_folder_entry("docs\\"));
  EXPECT_FALSE(is_folder_entry("docs"));
  EXPECT_FALSE(is_folder_entry(""));
}

TEST(ZipNameRules, NamesSplitAtBothSeparators) {
  EXPECT_EQ(entry_name_parts("docs\\sub/a.txt"), (std::vector<std::string>{"docs", "sub", "a.txt"}));
  // A trailing separator leaves an empty last part, which callers of the split have to expect.
  EXPECT_EQ(entry_name_parts("docs/"), (std::vector<std::string>{"docs", ""}));
  EXPECT_EQ(entry_progress_text("docs/sub\\a.txt"), "docs\\sub\\a.txt");
}

}  // namespace
}  // namespace ondaria
