/*
 * Checks how typed drive letters are cleaned up and how the free ones are found. A table sends raw
 * input through `normalize_drive_letter` and compares either the letter or the exact message. The
 * free-letter tests run against a fake platform that answers for a chosen set of roots and records
 * each probe. No real drive is touched, so the results are the same on any system.
 */
#include <gtest/gtest.h>

#include <set>

#include "drives/drive_letter.hpp"
#include "drives/free_letters.hpp"
#include "platform/drives.hpp"

namespace ondaria {
namespace {

constexpr const char* kEmpty = "Selecciona una letra de unidad.";
constexpr const char* kNotOne = "La letra de unidad debe ser una sola letra de A a Z.";

// One field serves both outcomes, since a letter such as "Z:" cannot be mistaken for a message.
struct LetterCase {
  const char* input;
  const char* expected;  // the canonical letter or the exact message
};

class LetterRule : public testing::TestWithParam<LetterCase> {};

TEST_P(LetterRule, GivesTheCanonicalLetterOrTheMessage) {
  const auto& c = GetParam();
  auto result = normalize_drive_letter(c.input);
  // Success and failure are folded into one string, so a wrong outcome prints what was really
  // returned.
  std::string got = result ? *result : result.error();
  EXPECT_EQ(got, c.expected) << "input: [" << c.input << "]";
}

// The rows fit one order of steps: outer white space goes first, then closing backslashes, then
// closing colons, and one letter must remain. "Z:\" becomes "Z:" and then "Z". "Z\:" loses only
// its colon, and the backslash left behind makes it invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, LetterRule,
    testing::Values(
        LetterCase{"z", "Z:"}, LetterCase{"Z", "Z:"}, LetterCase{"Z:", "Z:"}, LetterCase{"  q:\\  ", "Q:"},
        LetterCase{"\t d:\\ \n", "D:"}, LetterCase{"Z::", "Z:"}, LetterCase{"Z:\\\\\\", "Z:"},
        // No-break space and ideographic space are white space too.
        LetterCase{"\xC2\xA0" "e:" "\xE3\x80\x80", "E:"},
        LetterCase{"", kEmpty}, LetterCase{"   ", kEmpty}, LetterCase{":", kEmpty}, LetterCase{"\\", kEmpty},
        LetterCase{":\\", kEmpty}, LetterCase{"\xC2\xA0", kEmpty},
        LetterCase{"ZZ", kNotOne}, LetterCase{"1", kNotOne}, LetterCase{"\xC3\x89", kNotOne} /* É */,
        LetterCase{"Z\\:", kNotOne}, LetterCase{"Z:\\:", kNotOne}, LetterCase{"Z :", kNotOne},
        LetterCase{"\xFF", kNotOne}, LetterCase{"[", kNotOne}, LetterCase{"@", kNotOne}));

TEST(DriveRoot, IsTheLetterAndOneBackslash) { EXPECT_EQ(drive_root("Z:"), "Z:\\"); }

// Only the root probe matters to the free-letter walk.
struct ProbeOnly : DrivePlatform {
  // Roots listed here count as in use; an empty set makes every letter free.
  std::set<std::string> answering;
  std::vector<std::string> probed;
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string& root) override {
    probed.push_back(root);
    return answering.contains(root);
  }
  Result<CapturedOutput> list_mappings() override { return fail(plain_error("unused")); }
  Result<CapturedOutput> map(const std::string&, const std::string&) override { return fail(plain_error("unused")); }
  Result<CapturedOutput> unmap(const std::string&) override { return fail(plain_error("unused")); }
  Result<std::optional<CapturedOutput>> open_root(const std::string&) override { return fail(plain_error("unused")); }
};

// No root answers, so the full range comes back: Z down to D is 23 letters, one probe each.
TEST(FreeDriveLetters, WalksZDownToDAndKeepsSilentRoots) {
  ProbeOnly platform;
  auto letters = free_drive_letters(platform);
  ASSERT_EQ(letters.size(), 23u);
  EXPECT_EQ(letters.front(), "Z:");
  EXPECT_EQ(letters.back(), "D:");
  EXPECT_EQ(platform.probed.front(), "Z:\\");
  EXPECT_EQ(platform.probed.size(), 23u);  // A, B and C are never probed
}

TEST(FreeDriveLetters, EmptyWhenEveryRootAnswers) {
  ProbeOnly platform;
  for (char c = 'D'; c <= 'Z'; ++c) platform.answering.insert(std::string{c, ':', '\\'});
  EXPECT_TRUE(free_drive_letters(platform).empty());
}

TEST(FreeDriveLetters, OnlyZAndDFreeGivesZThenD) {
  ProbeOnly platform;
  // E to Y are taken, which leaves just the two ends of the walk. A loop that stopped one letter
  // early or started one late would lose one of them.
  for (char c = 'E'; c <= 'Y'; ++c) platform.answering.insert(std::string{c, ':', '\\'});
  EXPECT_EQ(free_drive_letters(platform), (std::vector<std::string>{"Z:", "D:"}));
}

}  // namespace
}  // namespace ondaria
