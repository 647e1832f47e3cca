/*
 * Checks the path rules for Windows and for POSIX as pure text work, by comparing results with
 * tables of expected strings. The working directory is passed in as an argument, so the outcome
 * does not depend on where the tests run, and both sets of rules are tested in the same program.
 * The two halves ask much the same questions; the answers part where drives, shares, "\", letter
 * case or device names matter to Windows alone. The tables are walked with EXPECT, so one wrong
 * row does not hide the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "paths/posix_rules.hpp"
#include "paths/windows_rules.hpp"

namespace ondaria {
namespace {

// One row for the functions that need a working directory. Rows with an absolute input carry one
// as well, to show that it has no effect on them.
struct Case {
  const char* input;
  const char* cwd;
  const char* expected;
};

TEST(WindowsRules, ToLongPath) {
  // A drive path gets "\\?\" in front, a share has its two leading separators replaced by
  // "\\?\UNC\", and an extended name passes unchanged. "/" becomes "\", but "..", final dots and
  // doubled separators stay as written. An input starting with one "\" takes only the root of the
  // working directory: "\datos" under "\\srv\sh\dir" lands in "\\srv\sh", because the share is the
  // root there.
  const Case cases[] = {
      {R"(C:\Datos\a.txt)", R"(C:\x)", R"(\\?\C:\Datos\a.txt)"},
      {R"(C:/Datos/a.txt)", R"(C:\x)", R"(\\?\C:\Datos\a.txt)"},
      {R"(\\server\share\a)", R"(C:\x)", R"(\\?\UNC\server\share\a)"},
      {R"(//server/share/a)", R"(C:\x)", R"(\\?\UNC\server\share\a)"},
      {R"(\\?\C:\Datos)", R"(C:\x)", R"(\\?\C:\Datos)"},
      {R"(\\?\UNC\server\share)", R"(C:\x)", R"(\\?\UNC\server\share)"},
      {R"(C:\a\..\b)", R"(C:\x)", R"(\\?\C:\a\..\b)"},
      {R"(datos\a.txt)", R"(C:\trabajo)", R"(\\?\C:\trabajo\datos\a.txt)"},
      {R"(datos/a.txt)", R"(C:\trabajo\)", R"(\\?\C:\trabajo\datos\a.txt)"},
      {R"(\datos)", R"(C:\trabajo)", R"(\\?\C:\datos)"},
      {R"(\datos)", R"(\\srv\sh\dir)", R"(\\?\UNC\srv\sh\datos)"},
      {R"(x)", R"(\\srv\sh\dir)", R"(\\?\UNC\srv\sh\dir\x)"},
      {R"(C:dir)", R"(D:\trabajo)", R"(\\?\C:dir)"},
      {R"(\\.\COM1)", R"(C:\x)", R"(\\?\UNC\.\COM1)"},
      {R"(C:\a.\b \.\c)", R"(C:\x)", R"(\\?\C:\a.\b \.\c)"},
      {R"(C:\a\\b)", R"(C:\x)", R"(\\?\C:\a\\b)"},
      {R"(datos)", ".", R"(\\?\.\datos)"},  // working directory unreadable
  };
  for (const auto& c : cases) EXPECT_EQ(windows_rules::to_long_path(c.input, c.cwd), c.expected) << c.input;
}

TEST(WindowsRules, AbsolutePathJoinsOnlyRelativeNames) {
  // The same joining without the prefix. A working directory that already ends in "\" gets no
  // second one, and "C:dir" is not joined, since it names a drive of its own.
  const Case cases[] = {
      {R"(C:\dir)", R"(D:\w)", R"(C:\dir)"},
      {R"(\\server\share\dir)", R"(D:\w)", R"(\\server\share\dir)"},
      {R"(dir\file)", R"(D:\w)", R"(D:\w\dir\file)"},
      {R"(dir\file)", R"(D:\)", R"(D:\dir\file)"},
      {R"(\dir)", R"(D:\w)", R"(D:\dir)"},
      {R"(C:dir)", R"(D:\w)", R"(C:dir)"},
      {R"(..\x)", R"(D:\w)", R"(D:\w\..\x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_rules::absolute_path(c.input, c.cwd), c.expected) << c.input;
  EXPECT_TRUE(windows_rules::is_absolute(R"(C:\dir)"));
  EXPECT_TRUE(windows_rules::is_absolute(R"(\\server\share\dir)"));
  EXPECT_TRUE(windows_rules::is_absolute(R"(\\?\C:\dir)"));
  // An absolute path must fix both the drive or share and the root: "\dir" lacks the first,
  // "C:dir" the second.
  EXPECT_FALSE(windows_rules::is_absolute(R"(dir\file)"));
  EXPECT_FALSE(windows_rules::is_absolute(R"(\dir)"));
  EXPECT_FALSE(windows_rules::is_absolute(R"(C:dir)"));
}

TEST(WindowsRules, DisplayPathAndName) {
  const std::pair<const char*, const char*> paths[] = {
      {R"(\\?\UNC\server\share\x)", R"(\\server\share\x)"},
      {R"(\\?\C:\x)", R"(C:\x)"},
      {R"(\\?\)", ""},
      {R"(\\?\unc\server\x)", R"(unc\server\x)"},
      {R"(C:\plain)", R"(C:\plain)"},
      {R"(\\?)", R"(\\?)"},
  };
  for (const auto& [in, out] : paths) EXPECT_EQ(windows_rules::display_path(in), out) << in;

  // The name is the last part once trailing separators and a final "." are dropped. Where no name
  // is left, as for a drive, a share or a path ending in "..", the whole display form is given, so
  // the user still sees something.
  const std::pair<const char*, const char*> names[] = {
      {R"(C:\Datos\Fotos.zip)", "Fotos.zip"},
      {R"(C:\Datos\)", "Datos"},
      {R"(C:/Datos//)", "Datos"},
      {R"(D:\)", R"(D:\)"},
      {R"(D:)", R"(D:)"},
      {R"(C:\a\..)", R"(C:\a\..)"},
      {R"(C:\a\.)", "a"},
      {"", ""},
      {R"(\\?\C:\Datos\x.txt)", "x.txt"},
      {R"(\\?\C:\)", R"(C:\)"},
      {R"(\\?\UNC\server\share\x)", "x"},
      {R"(\\?\UNC\server\share)", R"(\\server\share)"},
      {R"(\\server\share\)", R"(\\server\share\)"},
      {R"(\\?\C:\a/b)", "a/b"},  // the extended form separates with "\" only
      {R"(Fotos)", "Fotos"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(windows_rules::display_name(in), out) << in;
}

TEST(WindowsRules, FinalDotNamesAreDroppedOutsideTheExtendedForm) {
  // Final "." parts go together with their separators, as often as they repeat, but a root keeps
  // its separator: "C:\." must become "C:\", because "C:" would mean the current folder of that
  // drive. A separator at the end with no "." before it stays.
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\Datos\F\.)", R"(C:\Datos\F)"},
      {R"(C:\Datos\F\.\)", R"(C:\Datos\F)"},
      {R"(C:\Datos\F\.\.)", R"(C:\Datos\F)"},
      {R"(C:/Datos/F/.)", R"(C:/Datos/F)"},
      {R"(C:\Datos\F/.)", R"(C:\Datos\F)"},
      {R"(C:\.)", R"(C:\)"},
      {R"(C:\.\)", R"(C:\)"},
      {R"(\\server\share\F\.)", R"(\\server\share\F)"},
      {R"(\\server\share\.)", R"(\\server\share\)"},
      // Unchanged: no final "." name, or the extended form, where "." is written as meant.
      {R"(C:\Datos\F)", R"(C:\Datos\F)"},
      {R"(C:\Datos\F\)", R"(C:\Datos\F\)"},
      {R"(C:\Datos\F.)", R"(C:\Datos\F.)"},
      {R"(C:\Datos\..)", R"(C:\Datos\..)"},
      {R"(C:\Datos\.\F)", R"(C:\Datos\.\F)"},
      {R"(C:.)", R"(C:.)"},
      {R"(\\?\C:\Datos\F\.)", R"(\\?\C:\Datos\F\.)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(windows_rules::without_final_dots(in), out) << in;
}

TEST(WindowsRules, SamePathFoldsAsciiOnlyAndIgnoresTrailingSeparators) {
  // The comparison works on the text alone: nothing is resolved, so a path through ".." differs
  // from its shorter form below.
  EXPECT_TRUE(windows_rules::same_path(R"(C:\Datos\)", R"(c:\datos)"));
  EXPECT_TRUE(windows_rules::same_path(R"(C:\Datos/\)", R"(C:\DATOS)"));
  EXPECT_FALSE(windows_rules::same_path(R"(C:\Datos)", R"(C:\Datos2)"));
  EXPECT_FALSE(windows_rules::same_path("C:\\\xC3\x91", "c:\\\xC3\xB1"));  // Ñ and ñ differ
  EXPECT_FALSE(windows_rules::same_path(R"(C:\a\..\b)", R"(C:\b)"));
  // A name's key folds exactly what same_path folds.
  EXPECT_EQ(windows_rules::name_key("Foto.JPG"), "foto.jpg");
  // The literal is split because a hex escape takes in all hex digits that follow, and the "a" of
  // "and" is one.
  EXPECT_EQ(windows_rules::name_key("\xC3\x91" "and"), "\xC3\x91" "and");
  EXPECT_EQ(windows_rules::join_path(R"(D:\Copia)", "Fotos"), R"(D:\Copia\Fotos)");
  // The separator is added only where the folder does not end in one already.
  EXPECT_EQ(windows_rules::join_path(R"(D:\)", "Fotos"), R"(D:\Fotos)");
}

TEST(WindowsRules, ParentPath) {
  // Repeated calls climb to the root and then stop: "C:\a\b" gives "C:\a", then "C:\", then an
  // empty string. The parent of a first-level name keeps the root's separator, in the extended
  // form and for shares too. A lone relative name also gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\a\b)", R"(C:\a)"},         {R"(C:\a\b\)", R"(C:\a)"},
      {R"(C:\a)", R"(C:\)"},             {R"(C:\)", ""},
      {R"(C:a)", "C:"},                  {"a", ""},
      {R"(\\?\C:\x\y)", R"(\\?\C:\x)"}, {R"(\\?\C:\x)", R"(\\?\C:\)"},
      {R"(\\srv\sh\x)", R"(\\srv\sh\)"}, {R"(\\srv\sh)", ""},
      {R"(C:/a//b)", R"(C:/a)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(windows_rules::parent_path(in), out) << in;
}

// Which single names Windows holds as they are written, and which only
// through the extended form (a device, a name that loses its end, a stream).
TEST(WindowsRules, PlainNamesLeaveOutDevicesTrailingDotsAndForbiddenCharacters) {
  using namespace std::string_literals;
  // Strings are used instead of char pointers so that "a\0b"s keeps its zero byte; as a pointer it
  // would end after "a" and count as plain. For devices, the part before the first dot decides,
  // without spaces at its end: "NUL .txt" counts as "NUL". Ports run from 1 to 9 and include the
  // superscripts one to three, so "COM0" and "COM10" are ordinary.
  const std::pair<std::string, bool> names[] = {
      // devices, in any letter case and behind any extension
      {"CON", false}, {"con", false}, {"PRN", false}, {"AUX", false}, {"Nul", false},
      {"COM1", false}, {"com9", false}, {"LPT1", false}, {"lpt9", false},
      {"COM\xC2\xB9", false}, {"com\xC2\xB2", false}, {"LPT\xC2\xB3", false},
      {"CONIN$", false}, {"conout$", false}, {"aux.txt", false}, {"nul.tar.gz", false},
      {"COM1.log", false}, {"NUL .txt", false}, {"CONIN$.txt", false},
      // ends Windows drops
      {"trail.", false}, {"trail ", false}, {"trail. ", false}, {"dots...", false}, {".", false}, {"..", false},
      {"...", false}, {" ", false},
      // characters Windows forbids
      {"f.txt:stream", false}, {"c:evil2.txt", false}, {"a<b", false}, {"a>b", false}, {"a\"b", false},
      {"a|b", false}, {"a?b", false}, {"a*b", false}, {"a\\b", false}, {"a/b", false}, {"\x01", false},
      {"tab\there", false}, {"a\x1f", false}, {"a\0b"s, false}, {"", false},
      // ordinary names
      {"CONSOLE", true}, {"con1", true}, {"COM10", true}, {"COM0", true}, {"LPT", true}, {"COM", true},
      {"COM\xC2\xB9x", true}, {"COM\xC2\xB4", true}, {"xCON", true}, {"nulo.txt", true}, {"con_.txt", true},
      {".CON", true}, {".hidden", true}, {" lead", true}, {"a b.txt", true}, {"a.b.c", true},
      {"\xC3\x91" "and\x7f", true}, {"CONIN", true}, {"conin$x", true}};
  for (const auto& [name, plain] : names) EXPECT_EQ(windows_rules::holds_as_plain_name(name), plain) << name;

  // This question is narrower than the one above, as only devices count. A colon ends the device's
  // name just as a dot does, so "NUL:" and "com1:x" are found.
  for (const char* device : {"CON", "nul", "Aux.txt", "nul.tar.gz", "NUL .txt", "COM9", "lpt\xC2\xB2.x", "CONOUT$", "NUL:", "com1:x"})
    EXPECT_TRUE(windows_rules::names_a_device(device)) << device;
  // Names refused above for a final dot, a final space or a stream are not devices, and neither is
  // a path that merely passes through one.
  for (const char* other : {"trail.", "trail ", "f.txt:stream", "CONSOLE", "COM0", "COM10", ".nul", "C:\\NUL\\..", ""})
    EXPECT_FALSE(windows_rules::names_a_device(other)) << other;
}

TEST(PosixRules, LongNameIsTheAbsolutePath) {
  // No prefix exists here, so both functions must give the same text, and "." and ".." stay
  // unresolved.
  const Case cases[] = {
      {"/srv/datos/a.txt", "/home/u", "/srv/datos/a.txt"},
      {"datos/a.txt", "/home/u", "/home/u/datos/a.txt"},
      {"datos", "/", "/datos"},
      {R"(a\b)", "/w", R"(/w/a\b)"},  // "\" is an ordinary character here
      {"../x/./y", "/w", "/w/../x/./y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix_rules::to_long_path(c.input, c.cwd), c.expected) << c.input;
    EXPECT_EQ(posix_rules::absolute_path(c.input, c.cwd), c.expected) << c.input;
  }
  EXPECT_EQ(posix_rules::display_path("/a/b"), "/a/b");
  // As under Windows, a path without a last name is given whole: "/", "//" and "/a/..".
  const std::pair<const char*, const char*> names[] = {
      {"/a/Fotos.zip", "Fotos.zip"}, {"/a/Datos/", "Datos"}, {"/", "/"},       {"/a/..", "/a/.."},
      {"/a/.", "a"},                 {"", ""},               {R"(/a\b)", R"(a\b)"}, {"//", "//"}};
  for (const auto& [in, out] : names) EXPECT_EQ(posix_rules::display_name(in), out) << in;
  EXPECT_TRUE(posix_rules::same_path("/a/Datos/", "/a/Datos"));
  // Letter case counts here, unlike in the Windows rules.
  EXPECT_FALSE(posix_rules::same_path("/a/Datos", "/a/datos"));
  EXPECT_EQ(posix_rules::join_path("/d", "x"), "/d/x");
  EXPECT_EQ(posix_rules::join_path("/", "x"), "/x");
  const std::pair<const char*, const char*> parents[] = {
      {"/a/b", "/a"}, {"/a/b//", "/a"}, {"/a", "/"}, {"/", ""}, {"a", ""}, {"a//b", "a"}};
  for (const auto& [in, out] : parents) EXPECT_EQ(posix_rules::parent_path(in), out) << in;
  // Doubled separators around a final "." go with it, as in "/a/F//.//". A lone "." stays, since
  // removing it would leave no path, and "F\." is a single name because "\" does not separate.
  const std::pair<const char*, const char*> dots[] = {
      {"/a/F/.", "/a/F"}, {"/a/F/./", "/a/F"}, {"/a/F/./.", "/a/F"}, {"/a/F//.//", "/a/F"}, {"/.", "/"},
      {"/./", "/"},       {"/a/F", "/a/F"},    {"/a/F/", "/a/F/"},   {"/a/F.", "/a/F."},    {"/a/..", "/a/.."},
      {"/a/./F", "/a/./F"}, {".", "."},        {R"(/a/F\.)", R"(/a/F\.)"}};
  for (const auto& [in, out] : dots) EXPECT_EQ(posix_rules::without_final_dots(in), out) << in;
}

TEST(PosixRules, EveryNameWithoutSlashOrNulIsPlain) {
  using namespace std::string_literals;
  // Devices, streams and final dots are ordinary here. What remains refused is the empty name, "."
  // and "..", and names holding "/" or a zero byte.
  const std::pair<std::string, bool> names[] = {
      {"CON", true},  {"aux.txt", true}, {"trail. ", true}, {"f.txt:stream", true}, {"a\\b", true},
      {"a<>|?*", true}, {"\x01", true},    {"...", true},     {"a/b", false},         {"a\0b"s, false},
      {".", false},   {"..", false},     {"", false}};
  for (const auto& [name, plain] : names) EXPECT_EQ(posix_rules::holds_as_plain_name(name), plain) << name;
}

}  // namespace
}  // namespace ondaria
