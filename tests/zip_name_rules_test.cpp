/*
 * Tables of names pin down the rules for recognising an archive, for accepting an entry name, and
 * for splitting and showing it. The check on entry names takes the system's own rule as a second
 * argument, so both the Windows and the POSIX rules are tested on any platform. Names whose
 * verdict is the same under both rules sit in one table, and names only Windows refuses in
 * another.
 */
#include <gtest/gtest.h>

#include <string>

#include "paths/posix_rules.hpp"
#include "paths/windows_rules.hpp"
#include "zip/zip_name_rules.hpp"

namespace ondaria {
namespace {

// In the entry name table `expected` stands for both rule sets at once, so a name on which they
// differ belongs in WindowsOnlyEntryNames.
struct NameCase {
  std::string name;
  bool expected;
};

class ZipNameRecognition : public testing::TestWithParam<NameCase> {};

TEST_P(ZipNameRecognition, LooksOnlyAtTheFinalExtension) {
  EXPECT_EQ(is_zip_name(GetParam().name), GetParam().expected) << GetParam().name;
}

// A dot that opens the final name starts no extension, so ".zip" is refused, while "..zip" has "."
// before its extension and passes. Both separators end a folder, whatever the system.
INSTANTIATE_TEST_SUITE_P(Table, ZipNameRecognition,
                         testing::Values(NameCase{"/datos/Fotos.ZIP", true}, NameCase{"/datos/fotos.zip", true},
                                         NameCase{"/datos/a.b.Zip", true}, NameCase{"C:\\Datos\\copia.tar.zip", true},
                                         NameCase{"x.zIp", true}, NameCase{"..zip", true},
                                         NameCase{"/datos/fotos.zipx", false}, NameCase{"/datos/fotos.zip.bak", false},
                                         NameCase{"/datos/.zip", false}, NameCase{"C:\\Datos\\.zip", false},
                                         NameCase{"/datos.zip/fotos", false}, NameCase{"/datos/zip", false},
                                         NameCase{"/datos/fotos.zi", false}, NameCase{"", false}));

class EntryNameSafety : public testing::TestWithParam<NameCase> {};

// The way out of the output folder is closed on every system alike.
TEST_P(EntryNameSafety, StaysInsideTheOutputFolder) {
  EXPECT_EQ(safe_entry_path(GetParam().name, windows_rules::holds_as_plain_name), GetParam().expected)
      << GetParam().name;
  EXPECT_EQ(safe_entry_path(GetParam().name, posix_rules::holds_as_plain_name), GetParam().expected)
      << GetParam().name;
}

using namespace std::string_literals;
// The `s` suffix keeps the zero byte: without it the string would end at "a", an accepted name.
// Climbing is judged step by step: "a/../../b.txt" goes 1, 0, -1 and leaves the folder, while
// "a/b/../../c" goes 1, 2, 1, 0, 1 and stays.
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
        NameCase{"./a", true}, NameCase{"", true}, NameCase{"console.txt/CONSOLE", true},
        NameCase{"COM10", true}, NameCase{"LPT0.txt", true}, NameCase{"nulo.txt", true},
        NameCase{"COM\xC2\xB9x", true}, NameCase{"a b/.hidden", true}, NameCase{"Foto\xC3\xB1.jpg", true}));

// Names that stay inside but that Windows cannot hold as plain names: a
// device opened instead of a file, a name that loses its trailing dot or
// space, an alternate data stream of another file.
class WindowsOnlyEntryNames : public testing::TestWithParam<std::string> {};

TEST_P(WindowsOnlyEntryNames, AreRefusedByWindowsRulesAndKeptByPosixRules) {
  EXPECT_FALSE(safe_entry_path(GetParam(), windows_rules::holds_as_plain_name)) << GetParam();
  // Passing here shows that the refusal above comes from the Windows rule and not from the check
  // against leaving the folder.
  EXPECT_TRUE(safe_entry_path(GetParam(), posix_rules::holds_as_plain_name)) << GetParam();
}

// Every part counts, even one that a later ".." cancels, as in "CON/../x.txt". "1:x" and "a/C:/x"
// belong here because neither starts with a drive letter, unlike "C:x", which both rule sets
// refuse.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsOnlyEntryNames,
    testing::Values("CON", "nul", "Aux.txt", "nul.tar.gz", "PRN", "COM1", "lpt9.log", "COM\xC2\xB9",
                    "LPT\xC2\xB3.txt", "CONIN$", "conout$.x", "NUL .txt", "docs/CON/a.txt", "docs/aux.txt",
                    "CON/", "trail. ", "dots...", "sp ", "docs./a.txt", "...", "f.txt:stream", "x/c:evil2.txt",
                    "1:x", "a/C:/x", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "tab\there", "\x1f", "CON/../x.txt"));

TEST(ZipNameRules, OutputFolderDropsTheExtensionOfTheFinalNameOnly) {
  EXPECT_EQ(without_extension("D:\\Salida\\Fotos.ZIP"), "D:\\Salida\\Fotos");
  EXPECT_EQ(without_extension("D:\\Salida\\copia.tar.zip"), "D:\\Salida\\copia.tar");
  EXPECT_EQ(without_extension("/salida/a.b/fotos.zip"), "/salida/a.b/fotos");
  // The whole final name is ".zip", so nothing is cut, and the dot in the folder "a.b" is not used
  // instead.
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
  // A trailing separator leaves an empty last part, so code that walks the parts must expect one
  // for folder entries.
  EXPECT_EQ(entry_name_parts("docs/"), (std::vector<std::string>{"docs", ""}));
  // Progress text uses backslashes on every system, whichever separators the archive stored.
  EXPECT_EQ(entry_progress_text("docs/sub\\a.txt"), "docs\\sub\\a.txt");
}

}  // namespace
}  // namespace ondaria
