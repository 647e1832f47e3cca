/*
 * Runs the create, open, remove and status commands for virtual drives against a fake platform,
 * and checks both the answer and the calls that led to it. A test sets the fake's answers, hands
 * it to a command, then compares the result or the Spanish error message with the expected one.
 * The recorded calls show where a command stopped: refused input leaves none, while a successful
 * new mapping goes through list, probe and map in that order. The creation tests share a fixture
 * with a real folder and file on disk; the drives exist only in the fake.
 */
#include <gtest/gtest.h>

#include <set>

#include "drives/shortcut_commands.hpp"
#include "paths/long_path.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

// Records every call that reaches the platform, in order, and answers as told.
struct RecordingDrives : DrivePlatform {
  std::vector<std::string> calls;
  std::string listing;
  Result<CapturedOutput> listing_answer = CapturedOutput{};
  std::set<std::string> answering_roots;
  Result<CapturedOutput> map_answer = CapturedOutput{};
  Result<CapturedOutput> unmap_answer = CapturedOutput{};
  // Three outcomes: an error when the opener could not start, an empty optional when it is still
  // running, and an output when it has already ended.
  Result<std::optional<CapturedOutput>> open_answer = std::optional<CapturedOutput>{};

  // Not recorded, so the expected call lists leave it out. "Z:" becomes "Z:\", the form seen in
  // the probe and open entries.
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string& root) override {
    calls.push_back("probe " + root);
    return answering_roots.contains(root);
  }
  Result<CapturedOutput> list_mappings() override {
    calls.push_back("list");
    // The listing text replaces whatever stdout the answer held, so tests set `listing` for the
    // text and `listing_answer` for stderr, exit code or a failure to start. An error has no
    // output to fill and is returned as it is.
    if (listing_answer) listing_answer->stdout_bytes = listing;
    return listing_answer;
  }
  Result<CapturedOutput> map(const std::string& letter, const std::string& target) override {
    calls.push_back("map " + letter + " " + target);
    return map_answer;
  }
  Result<CapturedOutput> unmap(const std::string& letter) override {
    calls.push_back("unmap " + letter);
    return unmap_answer;
  }
  Result<std::optional<CapturedOutput>> open_root(const std::string& root) override {
    calls.push_back("open " + root);
    return open_answer;
  }
};

using Calls = std::vector<std::string>;

class CreateVirtualDrive : public testing::Test {
 protected:
  // The fixture relies on writing dentro.txt to bring folder_ into being, as nothing else here
  // creates it. file_ is there to be a path that exists but is no folder.
  void SetUp() override {
    testing_support::write_text(folder_ + "/dentro.txt", "x");
    testing_support::write_text(file_, "x");
  }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  testing_support::TempDir temp_;
  std::string base_ = temp_.path();
  std::string folder_ = temp_ / "Carpeta Profunda";
  std::string file_ = temp_ / "nota.txt";
  // The system's own text for a name that is not there.
  std::string not_found_ = os_error(2).text;
  RecordingDrives drives_;
};

TEST_F(CreateVirtualDrive, MapsAFreeLetterAfterListingThenProbing) {
  drives_.listing = "Q:\\: => /otra\n";
  // The letter arrives with blanks, in lower case and with a backslash, and has to come out as
  // "Z:". The listing names only Q:, so Z: counts as free and is probed before it is mapped.
  auto made = create_virtual_drive(drives_, {" z:\\ ", folder_});
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(*made, (DriveMapping{"Z:", folder_}));
  EXPECT_EQ(drives_.calls, (Calls{"list", "probe Z:\\", "map Z: " + folder_}));
}

TEST_F(CreateVirtualDrive, RefusedInputStartsNothing) {
  struct Case {
    std::string letter, target, message;
  };
  // Each row fails a check made before the listing is asked for, which is why the call list must
  // stay empty. The letter rows use a valid folder and the folder rows a valid letter, so just one
  // thing is wrong at a time.
  const Case cases[] = {
      {"", folder_, "Selecciona una letra de unidad."},
      {"ZZ", folder_, "La letra de unidad debe ser una sola letra de A a Z."},
      {"Z:", file_, "La ruta seleccionada no es una carpeta."},
      {"Z:", temp_ / "no-existe", not_found_},
      // The target is not trimmed: a trailing blank names another (missing) folder.
      {"Z:", folder_ + " ", not_found_},
  };
  for (const auto& c : cases) {
    RecordingDrives drives;
    auto made = create_virtual_drive(drives, {c.letter, c.target});
    ASSERT_FALSE(made.has_value()) << c.target;
    EXPECT_EQ(made.error(), c.message);
    EXPECT_TRUE(drives.calls.empty()) << c.message;
  }
}

TEST_F(CreateVirtualDrive, SameFolderAlreadyListedIsAnsweredFromTheListing) {
  // The listed form keeps its own trailing separator; the root answers because
  // the mapping exists, which must not turn into "ya esta en uso".
  drives_.listing = "Z:\\: => " + folder_ + "/\r\n";
  drives_.answering_roots = {"Z:\\"};
  auto made = create_virtual_drive(drives_, {"z", folder_});
  ASSERT_TRUE(made.has_value()) << made.error();
  // The answer is the mapping as listed, with its trailing separator, and not the target that was
  // passed in.
  EXPECT_EQ(*made, (DriveMapping{"Z:", folder_ + "/"}));
  EXPECT_EQ(drives_.calls, Calls{"list"});
}

TEST_F(CreateVirtualDrive, OtherLetterCaseIsTheSameFolderWhereThePlatformSaysSo) {
  // Windows names ignore ASCII case; POSIX names do not, so there it is another folder.
  std::string shouting = base_;
  // Only a to z are shifted, so other bytes of the temporary path stay as they are: 'd' (100)
  // becomes 100 - 97 + 65 = 68, 'D'.
  for (char& c : shouting) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  shouting += "/CARPETA PROFUNDA";
  drives_.listing = "Z:\\: => " + shouting + "\r\n";
  auto made = create_virtual_drive(drives_, {"Z:", folder_});
  // same_path picks the expected outcome, so the test holds on both kinds of platform. Either way
  // the listing alone settles it, with no probe and no map.
  if (same_path(shouting, folder_)) {
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, (DriveMapping{"Z:", shouting}));
  } else {
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "La unidad Z: ya apunta a otra carpeta: " + shouting);
  }
  EXPECT_EQ(drives_.calls, Calls{"list"});
}

TEST_F(CreateVirtualDrive, LetterListedWithAnotherFolderIsRefusedEvenIfThatFolderIsGone) {
  // Z: is listed twice and the second entry is the requested folder. The first entry decides, so
  // the request is still refused.
  drives_.listing = "Z:\\: => /ya/no/existe\r\nZ:\\: => " + folder_ + "\r\n";
  auto made = create_virtual_drive(drives_, {"Z:", folder_});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "La unidad Z: ya apunta a otra carpeta: /ya/no/existe");
  EXPECT_EQ(drives_.calls, Calls{"list"});
}

TEST_F(CreateVirtualDrive, UnlistedLetterWhoseRootAnswersIsInUse) {
  // The listing is empty here, so only the probe can tell that the letter is taken. It must come
  // before map, which is never reached.
  drives_.answering_roots = {"Y:\\"};
  auto made = create_virtual_drive(drives_, {"y:", folder_});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "La unidad Y: ya esta en uso.");
  EXPECT_EQ(drives_.calls, (Calls{"list", "probe Y:\\"}));
}

TEST_F(CreateVirtualDrive, ListingAndMapFailuresAreTheUsersMessage) {
  struct Case {
    Result<CapturedOutput> listing, map;
    std::string message;
  };
  // An error from the platform reaches the user word for word. A program that ran but exited with
  // a nonzero code gives a summary of the failed step, followed by its trimmed stderr, or its
  // stdout if stderr is empty, or nothing if both are.
  const Case cases[] = {
      {fail(plain_error("Access is denied. (os error 5)")), CapturedOutput{}, "Access is denied. (os error 5)"},
      {CapturedOutput{"", "fallo\r\n", 1}, CapturedOutput{}, "No se pudo consultar subst: fallo"},
      {CapturedOutput{}, fail(plain_error("No such file or directory (os error 2)")),
       "No such file or directory (os error 2)"},
      {CapturedOutput{}, CapturedOutput{"  Unidad ya SUBSTituida \r\n", "", 1},
       "No se pudo crear la unidad virtual: Unidad ya SUBSTituida"},
      {CapturedOutput{}, CapturedOutput{"", "", 3}, "No se pudo crear la unidad virtual"},
  };
  for (const auto& c : cases) {
    RecordingDrives drives;
    drives.listing_answer = c.listing;
    drives.map_answer = c.map;
    auto made = create_virtual_drive(drives, {"X:", folder_});
    ASSERT_FALSE(made.has_value()) << c.message;
    EXPECT_EQ(made.error(), c.message);
  }
}

TEST(OpenVirtualDrive, ProbesTheRootThenOpensIt) {
  RecordingDrives drives;
  drives.answering_roots = {"C:\\"};
  ASSERT_TRUE(open_virtual_drive(drives, "c").has_value());
  EXPECT_EQ(drives.calls, (Calls{"probe C:\\", "open C:\\"}));
}

TEST(OpenVirtualDrive, FailuresAndWhatTheyStart) {
  RecordingDrives silent;
  EXPECT_EQ(open_virtual_drive(silent, "q:").error(), "La unidad Q: no existe o no esta disponible.");
  EXPECT_EQ(silent.calls, Calls{"probe Q:\\"});

  RecordingDrives invalid;
  EXPECT_EQ(open_virtual_drive(invalid, "QQ").error(), "La letra de unidad debe ser una sola letra de A a Z.");
  EXPECT_TRUE(invalid.calls.empty());

  RecordingDrives no_opener;
  no_opener.answering_roots = {"Q:\\"};
  no_opener.open_answer = fail(plain_error("No such file or directory (os error 2)"));
  EXPECT_EQ(open_virtual_drive(no_opener, "Q").error(), "No such file or directory (os error 2)");

  // An opener that ends at once with a failure: the same summary and detail as
  // the other commands; one that ends well, or still runs, opened the drive.
  struct Ended {
    std::optional<CapturedOutput> answer;
    std::optional<std::string> error;
  };
  // The number is the exit code: 3 and 4 are failures, with and without a detail to show, and 0 is
  // success. The last row is an opener still running, which also counts as opened.
  const Ended cases[] = {
      {CapturedOutput{"", "xdg-open: no method available for opening '/x'\n", 3},
       "No se pudo abrir la unidad virtual: xdg-open: no method available for opening '/x'"},
      {CapturedOutput{"", "", 4}, "No se pudo abrir la unidad virtual"},
      {CapturedOutput{"", "", 0}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    RecordingDrives drives;
    drives.answering_roots = {"Q:\\"};
    // An empty optional is stored as a successful result that holds nothing, not as an error.
    drives.open_answer = c.answer;
    auto opened = open_virtual_drive(drives, "Q");
    if (c.error) {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), *c.error);
    } else {
      EXPECT_TRUE(opened.has_value());
    }
  }
}

TEST(RemoveVirtualDrive, UnmapsTheCanonicalLetterWithoutLookingFirst) {
  RecordingDrives drives;
  ASSERT_TRUE(remove_virtual_drive(drives, " r:\\ ").has_value());
  // Unmap is the only call: no listing or probe checks first that the letter is mapped, so a wrong
  // letter is reported by the unmap program itself.
  EXPECT_EQ(drives.calls, Calls{"unmap R:"});
}

TEST(RemoveVirtualDrive, FailuresAndWhatTheyStart) {
  RecordingDrives invalid;
  EXPECT_EQ(remove_virtual_drive(invalid, "").error(), "Selecciona una letra de unidad.");
  EXPECT_TRUE(invalid.calls.empty());

  RecordingDrives refused;
  refused.unmap_answer = CapturedOutput{"", "Parametro no valido - R:\r\n", 1};
  EXPECT_EQ(remove_virtual_drive(refused, "R").error(), "No se pudo quitar la unidad virtual: Parametro no valido - R:");

  RecordingDrives cannot_start;
  cannot_start.unmap_answer = fail(plain_error("Permission denied (os error 13)"));
  EXPECT_EQ(remove_virtual_drive(cannot_start, "R").error(), "Permission denied (os error 13)");
}

TEST(GetVirtualDriveStatus, FreeLettersAndTheListingOrNothing) {
  RecordingDrives drives;
  // Makes the 21 roots "D:\" to "X:\" answer, which leaves A, B, C, Y and Z silent.
  for (char c = 'D'; c <= 'X'; ++c) drives.answering_roots.insert(std::string{c, ':', '\\'});
  drives.listing = "Y:\\: => C:\\y\r\nK:\\: => C:\\k\r\n";
  auto status = get_virtual_drive_status(drives);
  ASSERT_TRUE(status.has_value()) << status.error();
  // Letters run from Z downwards, and A, B and C are not offered although their roots are silent.
  // Y: is offered despite being listed, because here the probe decides what is free and not the
  // listing.
  EXPECT_EQ(status->available_letters, (std::vector<std::string>{"Z:", "Y:"}));
  EXPECT_EQ(status->mappings, (std::vector<DriveMapping>{{"Y:", "C:\\y"}, {"K:", "C:\\k"}}));

  RecordingDrives broken;
  // A failed listing fails the whole status; the free letters are not returned on their own.
  broken.listing_answer = CapturedOutput{"", "", 9};
  EXPECT_EQ(get_virtual_drive_status(broken).error(), "No se pudo consultar subst");
}

}  // namespace
}  // namespace ondaria
