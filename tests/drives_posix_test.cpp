/*
 * Runs the virtual drive commands against a platform that keeps a mapping as a symbolic link,
 * named by its letter, inside one folder. The fixture builds a private tree with that folder and a
 * small script as the opener, so what a command did can be checked both in its answer and on disk.
 * The usual path is create, list, open, remove; the other tests cover refusals, unusual folder
 * names, folders that aren't private and openers that fail. The wording for a failed opener and
 * the default location of the link folder are checked without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drives/shortcut_commands.hpp"
#include "platform/drives_posix.hpp"

namespace ondaria {
namespace {

namespace stdfs = std::filesystem;

// Compares the whole text, so the letter needs its colon: "K:" matches, "K" doesn't.
bool contains(const std::vector<std::string>& letters, const std::string& letter) {
  return std::find(letters.begin(), letters.end(), letter) != letters.end();
}

// A private temporary tree: the link folder, folders to map, and an opener
// program that writes down the root it was asked to show.
class SymlinkDrives : public testing::Test {
 protected:
  // mkdtemp writes the final name over the X's, which is why the pattern is a writable array and
  // not a string literal.
  void SetUp() override {
    char pattern[] = "/tmp/ondaria-drives-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    links_ = base_ + "/links";
    // The mode matters: the platform refuses a link folder that others can write to, and then the
    // commands answer with an error.
    ASSERT_EQ(::mkdir(links_.c_str(), 0700), 0);
    opener_ = base_ + "/opener";
    opened_ = base_ + "/opened";
    // The script writes to a .part file and renames it when complete, because read_opened takes
    // the mere existence of the final file as the sign that it can be read.
    std::ofstream(opener_) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened_ << ".part\" && mv \"" << opened_
                           << ".part\" \"" << opened_ << "\"\n";
    stdfs::permissions(opener_, stdfs::perms::owner_all);
  }
  // remove_all deletes symbolic links without following them, so mappings still present at the end
  // don't take their targets along.
  void TearDown() override { stdfs::remove_all(base_); }

  std::string make_folder(const std::string& name) {
    std::string path = base_ + "/" + name;
    stdfs::create_directories(path);
    return path;
  }

  // Waits up to 500 × 20 ms, ten seconds, since the opener runs as its own process and may write
  // after the command has answered. If nothing comes, the result is empty and the caller's
  // comparison fails.
  std::string read_opened() {
    for (int i = 0; i < 500 && !stdfs::exists(opened_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string base_, links_, opener_, opened_;
};

TEST_F(SymlinkDrives, CreateListOpenRemoveEndToEnd) {
  SymlinkDrivePlatform drives(links_, opener_);
  std::string folder = make_folder("muy/profunda/carpeta");

  auto before = get_virtual_drive_status(drives);
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_TRUE(contains(before->available_letters, "K:"));
  EXPECT_TRUE(before->mappings.empty());

  // The letter is accepted in lower case and with a trailing backslash; "k:\" is answered and
  // listed as "K:".
  auto made = create_virtual_drive(drives, {"k:\\", folder});
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(*made, (DriveMapping{"K:", folder}));

  auto during = get_virtual_drive_status(drives);
  ASSERT_TRUE(during.has_value()) << during.error();
  EXPECT_FALSE(contains(during->available_letters, "K:"));
  EXPECT_EQ(during->mappings, std::vector<DriveMapping>{*made});
  // The root really shows the folder.
  std::ofstream(folder + "/dentro.txt") << "hola";
  // root_of ends in a slash, so the file name is appended directly.
  EXPECT_TRUE(stdfs::exists(drives.root_of("K:") + "dentro.txt"));

  // Asking again for the same mapping answers it and changes nothing.
  auto again = create_virtual_drive(drives, {"K", folder + "/"});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, *made);

  ASSERT_TRUE(open_virtual_drive(drives, "K:").has_value());
  EXPECT_EQ(read_opened(), links_ + "/K/");
  // The page names the place the opener was given.
  EXPECT_EQ(get_drive_root(drives, "k"), links_ + "/K/");

  ASSERT_TRUE(remove_virtual_drive(drives, "K:").has_value());
  auto after = get_virtual_drive_status(drives);
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_TRUE(contains(after->available_letters, "K:"));
  EXPECT_TRUE(after->mappings.empty());
  EXPECT_TRUE(stdfs::exists(folder + "/dentro.txt"));  // only the mapping went
  EXPECT_EQ(open_virtual_drive(drives, "K:").error(), "La unidad K: no existe o no esta disponible.");
}

TEST_F(SymlinkDrives, FolderNamesWithShellCharactersArriveUnchanged) {
  SymlinkDrivePlatform drives(links_, opener_);
  std::string folder = make_folder("a & b %PATH% $(echo x) 'c'");
  auto made = create_virtual_drive(drives, {"M:", folder});
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->target, folder);
  // Reads the link itself, so a name altered while being stored would show even if the command's
  // answer looked right.
  EXPECT_EQ(stdfs::read_symlink(links_ + "/M").string(), folder);
  auto status = get_virtual_drive_status(drives);
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->mappings, std::vector<DriveMapping>{*made});
  // Nothing else came into being beside the folder.
  int entries = 0;
  // Had a shell interpreted the name, its pieces could have left stray entries here. The opener's
  // output isn't among the three because this test opens nothing.
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(base_)) ++entries;
  EXPECT_EQ(entries, 3);  // links, opener, the folder
}

TEST_F(SymlinkDrives, FolderNamesEndingInWhiteSpaceAreListedAsMapped) {
  SymlinkDrivePlatform drives(links_, opener_);
  // A blank, two, a tab and a no-break space (U+00A0) at the end of the name.
  const std::string names[] = {"fin ", "dos  blancos  ", "tab\t", "nbsp\xC2\xA0"};
  std::vector<DriveMapping> expected;
  // The four names take the letters E to H in turn. The listing is later compared as a whole
  // vector, so it must come back in that order as well.
  char letter = 'E';
  for (const auto& name : names) {
    std::string folder = make_folder(name);
    auto made = create_virtual_drive(drives, {std::string{letter}, folder});
    ASSERT_TRUE(made.has_value()) << made.error();
    // With braces this is a string of two characters, such as "E:"; with parentheses the letter
    // would be taken as a repeat count.
    EXPECT_EQ(*made, (DriveMapping{std::string{letter, ':'}, folder}));
    expected.push_back(*made);
    ++letter;
  }

  auto status = get_virtual_drive_status(drives);
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->mappings, expected);

  // Asking again answers the mapping already there instead of another folder.
  for (const auto& mapping : expected) {
    auto again = create_virtual_drive(drives, {mapping.letter, mapping.target});
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, mapping);
  }
  // The blank belongs to the name: the folder without it is another one.
  std::string trimmed = make_folder("fin");
  EXPECT_EQ(create_virtual_drive(drives, {"E", trimmed}).error(),
            "La unidad E: ya apunta a otra carpeta: " + base_ + "/fin ");
}

TEST_F(SymlinkDrives, RefusalsAnswerOneMessageAndChangeNothing) {
  SymlinkDrivePlatform drives(links_, opener_);
  std::string uno = make_folder("uno"), dos = make_folder("dos");

  EXPECT_EQ(remove_virtual_drive(drives, "Q").error(),
            "No se pudo quitar la unidad virtual: La unidad Q: no esta asignada.");

  ASSERT_TRUE(create_virtual_drive(drives, {"Q", uno}).has_value());
  // The link now points to nothing, but the letter stays taken: the target is compared by the path
  // stored in the link, not by whether the folder exists.
  stdfs::remove(uno);  // the mapped folder goes; the mapping stays listed
  EXPECT_EQ(create_virtual_drive(drives, {"Q", dos}).error(), "La unidad Q: ya apunta a otra carpeta: " + uno);

  // Something at a letter that is not a mapping: in use, and never deleted.
  stdfs::create_directory(links_ + "/P");
  EXPECT_EQ(create_virtual_drive(drives, {"P", dos}).error(), "La unidad P: ya esta en uso.");
  EXPECT_EQ(remove_virtual_drive(drives, "P").error(),
            "No se pudo quitar la unidad virtual: La unidad P: no esta asignada.");
  EXPECT_TRUE(stdfs::is_directory(links_ + "/P"));

  // Calls the platform directly, past the checks of create_virtual_drive. The refusal arrives as a
  // non-zero exit code inside a successful result, not as an error, and the existing link must
  // keep its target.
  auto mapped_again = drives.map("Q:", dos);
  ASSERT_TRUE(mapped_again.has_value());
  EXPECT_NE(mapped_again->exit_code, 0u);
  EXPECT_EQ(stdfs::read_symlink(links_ + "/Q").string(), uno);
}

TEST_F(SymlinkDrives, LineBreaksCannotForgeListingLines) {
  SymlinkDrivePlatform drives(links_, opener_);
  // In a listing with one mapping per line, the part after the line break would read as a mapping
  // of its own, B: to /etc. The slash makes "etc" a subfolder, so the break sits in its parent's
  // name.
  std::string tricky = make_folder("x\nB:\\: => /etc");
  auto made = create_virtual_drive(drives, {"T", tricky});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "No se pudo crear la unidad virtual: El nombre de la carpeta no puede contener saltos de linea.");
  // A link made by someone else with such a target is left out of the listing.
  stdfs::create_directory_symlink(tricky, links_ + "/U");
  auto status = get_virtual_drive_status(drives);
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_TRUE(status->mappings.empty());
}

TEST_F(SymlinkDrives, AFolderNotPrivateToUsIsNotTrusted) {
  std::string shared = base_ + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // The mode given to mkdir is cut down by the umask, so the open permissions are set in a
  // separate step.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  std::string link = base_ + "/link";
  // The link leads to a folder that is private, yet it is refused too: what stands at the path
  // must itself be the private folder.
  stdfs::create_directory_symlink(links_, link);

  for (const auto& folder : {shared, link}) {
    SymlinkDrivePlatform drives(folder, opener_);
    std::string expected = "La carpeta de unidades " + folder + " no es una carpeta privada de este usuario.";
    EXPECT_EQ(get_virtual_drive_status(drives).error(), expected);
    EXPECT_EQ(create_virtual_drive(drives, {"W", base_}).error(), expected);
    EXPECT_FALSE(drives.root_answers(drives.root_of("W:")));
  }
  // The refused creation must not have left a link behind in the shared folder.
  EXPECT_TRUE(stdfs::is_empty(shared));
}

// The desktop's opener answers at once: a failure to show the folder is
// reported, not logged as opened; one that keeps running is showing it.
TEST_F(SymlinkDrives, AnOpenerThatFailsIsReportedAndOneStillRunningHasOpened) {
  // `script` is the body of the opener and `error` the complete message expected; nullopt means
  // that the open succeeds.
  struct Case {
    const char* what;
    const char* script;
    std::optional<std::string> error;
  };
  // Codes 3 and 4 get a fixed text whatever was printed. With 9 the last line that isn't blank is
  // used, so "sin acceso a la carpeta" wins over both "buscando" and the empty line after it; with
  // no output the message ends without a colon. In the last case `exec` puts sleep in the shell's
  // place, so the very process that was started is the one still running.
  const Case cases[] = {
      {"no way to open",
       "echo '/usr/bin/xdg-open: 882: www-browser: not found' >&2; echo '/usr/bin/xdg-open: 882: links2: not found' >&2;"
       "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
       "No se pudo abrir la unidad virtual: no hay ningún programa para abrir carpetas (código 3)"},
      {"silent failure", "exit 4", "No se pudo abrir la unidad virtual: el programa para abrir carpetas falló (código 4)"},
      {"another opener's failure", "echo 'buscando' >&2; echo 'sin acceso a la carpeta' >&2; echo >&2; exit 9",
       "No se pudo abrir la unidad virtual: sin acceso a la carpeta"},
      {"silent other failure", "exit 9", "No se pudo abrir la unidad virtual"},
      {"opened", "exit 0", std::nullopt},
      {"still showing it", "exec sleep 30", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string opener = base_ + "/opener-case";
    std::ofstream(opener) << "#!/bin/sh\n" << c.script << "\n";
    stdfs::permissions(opener, stdfs::perms::owner_all);
    SymlinkDrivePlatform drives(links_, opener);
    // The mapping is made anew for each case and removed at the end of the round, so one case's
    // result doesn't depend on the state left by another.
    ASSERT_TRUE(create_virtual_drive(drives, {"M", make_folder("mostrar")}).has_value()) << c.what;
    auto opened = open_virtual_drive(drives, "M");
    if (c.error) {
      ASSERT_FALSE(opened.has_value()) << c.what;
      EXPECT_EQ(opened.error(), *c.error) << c.what;
    } else {
      EXPECT_TRUE(opened.has_value()) << c.what << ": " << (opened ? "" : opened.error());
    }
    ASSERT_TRUE(remove_virtual_drive(drives, "M").has_value());
  }
}

TEST(OpenerFailureLine, DocumentedCodesHaveTheirTextOtherwiseTheLastLineSaid) {
  struct Case {
    CapturedOutput output;
    std::string line;
  };
  const std::string chatter = "a: not found\nb: not found\nxdg-open: no method available\n";
  // The fields are standard output, standard error and exit code. Codes 1 to 4 have a fixed text
  // even when something was printed; for the others the last non-blank line of standard error is
  // taken, with its surrounding white space and carriage return removed. Standard output counts
  // only when standard error is blank, and if both are blank the line is empty.
  const Case cases[] = {
      {{"", "xdg-open: unexpected option '--x'\n", 1}, "el programa para abrir carpetas no entendió la orden (código 1)"},
      {{"", "xdg-open: file '/x' does not exist\n", 2}, "la carpeta no existe o no se puede leer (código 2)"},
      {{"", chatter, 3}, "no hay ningún programa para abrir carpetas (código 3)"},
      {{"", "gio: Operation not supported\n", 4}, "el programa para abrir carpetas falló (código 4)"},
      {{"", chatter, 5}, "xdg-open: no method available"},
      {{"", "  first\r\n\t last line \r\n \n\n", 126}, "last line"},
      {{"only the output\n", "", 127}, "only the output"},
      {{"output\n", "error\n", 127}, "error"},
      {{" \n", "\t\n", 127}, ""},
      {{"", "", 1}, "el programa para abrir carpetas no entendió la orden (código 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_failure_line(c.output), c.line) << c.output.stderr_bytes;
}

TEST_F(SymlinkDrives, AMissingFolderListsNothingAndIsMadePrivateOnFirstMap) {
  std::string fresh = base_ + "/fresh";
  SymlinkDrivePlatform drives(fresh, opener_);
  auto status = get_virtual_drive_status(drives);
  ASSERT_TRUE(status.has_value()) << status.error();
  // With nothing mapped, every letter the platform offers is free: 23 of the alphabet's 26.
  EXPECT_EQ(status->available_letters.size(), 23u);
  EXPECT_FALSE(stdfs::exists(fresh));  // a query writes nothing

  ASSERT_TRUE(create_virtual_drive(drives, {"Z", base_}).has_value());
  struct stat st{};
  // lstat doesn't follow links, so a symbolic link to a folder wouldn't pass for the folder
  // itself.
  ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The folder must be created with the same privacy that the platform demands of one it finds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SymlinkDrives, AMissingOpenerIsTheSystemText) {
  SymlinkDrivePlatform drives(links_, base_ + "/no-opener");
  ASSERT_TRUE(create_virtual_drive(drives, {"O", make_folder("o")}).has_value());
  // Here the opener never starts, so the system's error is passed on without the "No se pudo
  // abrir" prefix used when an opener ran and failed.
  EXPECT_EQ(open_virtual_drive(drives, "O").error(), "No such file or directory (os error 2)");
}

TEST(NativeDrivePlatform, LivesInThePerUserRuntimeFolder) {
  // The cast is to a reference, so a native platform of another type throws and fails the test.
  auto& native = dynamic_cast<SymlinkDrivePlatform&>(native_drive_platform());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute XDG_RUNTIME_DIR is used. Otherwise the user id becomes part of the folder's
  // name, which keeps users apart, and just that last part is compared, leaving its parent open.
  if (runtime && runtime[0] == '/')
    EXPECT_EQ(native.folder(), std::string(runtime) + "/ondaria-drives");
  else
    EXPECT_EQ(native.folder().substr(native.folder().rfind('/')), "/ondaria-drives-" + std::to_string(::geteuid()));
}

}  // namespace
}  // namespace ondaria
