/*
 * Checks how the text of a `subst` listing becomes drive mappings, from a single line up to a
 * whole query against a platform. Tables of lines cover the line parser, first with its default
 * treatment of the target and then with each form named. Further tests feed whole listings to the
 * listing parser, and a fake platform's output to the query, which also repairs bytes that are not
 * UTF-8 and turns failures into messages. The last tests cover the message builder for failed
 * commands and the lookup of a letter among parsed mappings.
 */
#include <gtest/gtest.h>

#include "drives/command_failure.hpp"
#include "drives/subst_listing.hpp"
#include "platform/drives.hpp"

namespace ondaria {
namespace {

struct LineCase {
  const char* line;
  const char* letter;  // nullptr when the line yields nothing
  const char* target;
};

class SubstLine : public testing::TestWithParam<LineCase> {};

TEST_P(SubstLine, ParsesOrSkips) {
  const auto& c = GetParam();
  // With no form given the parser trims the target, as the row with blanks after "/home/ana/a b"
  // shows.
  auto mapping = parse_subst_line(c.line);
  if (!c.letter) {
    // The streamed text is evaluated only when the expectation fails, that is, when there is a
    // mapping to read the letter from.
    EXPECT_FALSE(mapping.has_value()) << "line: [" << c.line << "] gave " << mapping->letter;
    return;
  }
  ASSERT_TRUE(mapping.has_value()) << "line: [" << c.line << "]";
  EXPECT_EQ(mapping->letter, c.letter);
  EXPECT_EQ(mapping->target, c.target);
}

// The letter side may be "Q", "Q:", "Q:\" or "Q:\:", with blanks around it and in either case, and
// comes out as "Q:". Anything else there, such as "Q1", "Q\::" or nothing, drops the line, and so
// does a missing arrow or a blank target.
INSTANTIATE_TEST_SUITE_P(
    Table, SubstLine,
    testing::Values(
        // The form the listing really writes: the root, then its own colon.
        LineCase{"Z:\\: => C:\\Datos\\Profunda", "Z:", "C:\\Datos\\Profunda"},
        LineCase{"  y:\\:  =>   /home/ana/a b  ", "Y:", "/home/ana/a b"},
        LineCase{"Q => C:\\x", "Q:", "C:\\x"}, LineCase{"Q: => C:\\x", "Q:", "C:\\x"},
        LineCase{"Q:\\ => C:\\x", "Q:", "C:\\x"},
        LineCase{"Q1 => C:\\x", nullptr, nullptr}, LineCase{"Q:\\: =>   ", nullptr, nullptr},
        LineCase{"Q:\\: =>", nullptr, nullptr}, LineCase{"no arrow here", nullptr, nullptr},
        LineCase{"", nullptr, nullptr}, LineCase{" => C:\\x", nullptr, nullptr},
        LineCase{"Q\\:: => C:\\x", nullptr, nullptr},
        // Everything after the first arrow is the target, later arrows included.
        LineCase{"R:\\: => C:\\a => b", "R:", "C:\\a => b"},
        LineCase{"R:\\: =>=> C:\\x", "R:", "=> C:\\x"},
        // Case and separators of the target stay as listed.
        LineCase{"s:\\: => c:/MiXeD/", "S:", "c:/MiXeD/"}));

struct FormCase {
  const char* line;
  ListedTarget form;
  const char* letter;  // nullptr when the line yields nothing
  const char* target;
};

class SubstLineForm : public testing::TestWithParam<FormCase> {};

TEST_P(SubstLineForm, TrimsTheTargetOnlyWhereTheListingPadsIt) {
  const auto& c = GetParam();
  auto mapping = parse_subst_line(c.line, c.form);
  if (!c.letter) {
    EXPECT_FALSE(mapping.has_value()) << "line: [" << c.line << "] gave [" << mapping->target << "]";
    return;
  }
  ASSERT_TRUE(mapping.has_value()) << "line: [" << c.line << "]";
  EXPECT_EQ(mapping->letter, c.letter);
  EXPECT_EQ(mapping->target, c.target);
}

constexpr auto trimmed = ListedTarget::trimmed;
constexpr auto exact = ListedTarget::exact;
// In the exact form a single space after the arrow is removed and nothing more: "=>" with three
// spaces gives a target of two, "=>" with one gives an empty target and so no mapping, and a tab
// is kept as part of the name. The bytes C2 A0 are a no-break space in UTF-8, so the trimmed form
// has to strip more than ASCII blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, SubstLineForm,
    testing::Values(
        // `subst` lines: padding around the target is not part of it.
        FormCase{"Z:\\: => C:\\Datos   ", trimmed, "Z:", "C:\\Datos"},
        FormCase{"Z:\\: =>\tC:\\Datos\t", trimmed, "Z:", "C:\\Datos"},
        FormCase{"Z:\\: =>  /a b \xC2\xA0", trimmed, "Z:", "/a b"},
        FormCase{"Z:\\: =>   ", trimmed, nullptr, nullptr},
        // Exact listings: only the blank after the arrow goes; the rest is the name.
        FormCase{"Z:\\: => C:\\Datos   ", exact, "Z:", "C:\\Datos   "},
        FormCase{"Z:\\: =>\tC:\\Datos\t", exact, "Z:", "\tC:\\Datos\t"},
        FormCase{"Z:\\: =>  /a b \xC2\xA0", exact, "Z:", " /a b \xC2\xA0"},
        FormCase{"Z:\\: =>/a", exact, "Z:", "/a"},
        FormCase{"R:\\: => /a => b ", exact, "R:", "/a => b "},
        // A link holding only blanks is listed as what it holds.
        FormCase{"Z:\\: =>   ", exact, "Z:", "  "},
        FormCase{"Z:\\: => ", exact, nullptr, nullptr}, FormCase{"Z:\\: =>", exact, nullptr, nullptr},
        // The letter side is read the same way in both forms.
        FormCase{"  y:\\:  => /x ", exact, "Y:", "/x "}, FormCase{"Q1 => /x", exact, nullptr, nullptr}));

TEST(SubstListing, EmptyOutputHasNoMappings) {
  EXPECT_TRUE(parse_subst_listing("").empty());
  // Blank lines are skipped, whichever line ending they carry.
  EXPECT_TRUE(parse_subst_listing("\r\n\n").empty());
}

TEST(SubstListing, CrLfLinesParseLikeLfLinesAndOrderAndDuplicatesStay) {
  // "basura" has no arrow and is dropped without ending the parse. Z: stays in twice, since
  // choosing between duplicates is left to the lookup. The second input also lacks a final line
  // break, and its last line must still count.
  std::vector<DriveMapping> expected{{"Z:", "C:\\uno"}, {"Q:", "C:\\dos"}, {"Z:", "C:\\tres"}};
  EXPECT_EQ(parse_subst_listing("Z:\\: => C:\\uno\r\nQ:\\: => C:\\dos\r\nbasura\r\nZ:\\: => C:\\tres\r\n"), expected);
  EXPECT_EQ(parse_subst_listing("Z:\\: => C:\\uno\nQ:\\: => C:\\dos\nbasura\nZ:\\: => C:\\tres"), expected);
}

// A fake listing program: its answer and nothing else.
struct ListingOnly : DrivePlatform {
  Result<CapturedOutput> answer;
  bool exact = false;
  explicit ListingOnly(Result<CapturedOutput> a, bool exact_targets = false)
      : answer(std::move(a)), exact(exact_targets) {}
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string&) override { return false; }
  Result<CapturedOutput> list_mappings() override { return answer; }
  // RecordingDrives does not override this one, so the base class supplies a default; here the
  // test chooses the value.
  bool listing_targets_exact() const override { return exact; }
  // The query needs only the listing. Should it ever call one of these, the text "unused" would
  // turn up as its error.
  Result<CapturedOutput> map(const std::string&, const std::string&) override { return fail(plain_error("unused")); }
  Result<CapturedOutput> unmap(const std::string&) override { return fail(plain_error("unused")); }
  Result<std::optional<CapturedOutput>> open_root(const std::string&) override { return fail(plain_error("unused")); }
};

TEST(QuerySubstMappings, NonUtf8BytesBecomeOneReplacementEach) {
  // \xC3\x28: a lead byte cut short; \xE2\x82: a two-byte prefix of a three-byte
  // character (one maximal subpart); \xFF: never valid.
  ListingOnly platform(CapturedOutput{"T:\\: => C:\\caf\xC3\x28 \xE2\x82 \xFF\r\n", "", 0});
  auto mappings = query_subst_mappings(platform);
  ASSERT_TRUE(mappings.has_value()) << mappings.error();
  ASSERT_EQ(mappings->size(), 1u);
  // EF BF BD is the replacement character U+FFFD in UTF-8. The "(" (0x28) survives because only
  // the lead byte before it is bad, and E2 82 gives one replacement, not two.
  EXPECT_EQ((*mappings)[0].target, "C:\\caf\xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(QuerySubstMappings, ThePlatformSaysWhetherTargetsAreExact) {
  // Both targets end in a blank, a space and a tab. The line endings go in either form, so a
  // trailing "\r" never becomes part of an exact name.
  const std::string listing = "Z:\\: => /fin \r\nQ:\\: => /q\t\n";
  ListingOnly padded(CapturedOutput{listing, "", 0});
  EXPECT_EQ(query_subst_mappings(padded), (std::vector<DriveMapping>{{"Z:", "/fin"}, {"Q:", "/q"}}));
  ListingOnly exact(CapturedOutput{listing, "", 0}, true);
  EXPECT_EQ(query_subst_mappings(exact), (std::vector<DriveMapping>{{"Z:", "/fin "}, {"Q:", "/q\t"}}));
}

TEST(QuerySubstMappings, FailuresBecomeTheUsersMessage) {
  ListingOnly cannot_start(fail(plain_error("No such file or directory (os error 2)")));
  EXPECT_EQ(query_subst_mappings(cannot_start).error(), "No such file or directory (os error 2)");

  // Stdout holds a line that would parse, but exit code 5 makes the query fail and the line is
  // ignored.
  ListingOnly refused(CapturedOutput{"Z:\\: => C:\\x\r\n", " Acceso denegado \r\n", 5});
  EXPECT_EQ(query_subst_mappings(refused).error(), "No se pudo consultar subst: Acceso denegado");

  ListingOnly silent(CapturedOutput{"", "", 1});
  EXPECT_EQ(query_subst_mappings(silent).error(), "No se pudo consultar subst");
}

struct FailureCase {
  const char* out;
  const char* err;
  const char* expected;
};

class CommandFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CommandFailure, PrefersStandardErrorThenOutputThenSummaryAlone) {
  const auto& c = GetParam();
  // The exit code is the same in all rows and does not appear in the text; only the two streams
  // decide the message.
  EXPECT_EQ(command_failure_message("No se pudo crear la unidad virtual", CapturedOutput{c.out, c.err, 1}), c.expected);
}

// Each stream is trimmed before it is judged empty, so a stderr of three blanks gives way to
// "salida" on stdout. When both are blank the summary stands alone, without a colon. Invalid bytes
// are replaced here as well: FF becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFailure,
    testing::Values(FailureCase{"  Unidad ya SUBSTituida\r\n", "", "No se pudo crear la unidad virtual: Unidad ya SUBSTituida"},
                    FailureCase{"salida", "\terror real \n", "No se pudo crear la unidad virtual: error real"},
                    FailureCase{" \r\n", "\n\t ", "No se pudo crear la unidad virtual"},
                    FailureCase{"salida", "   ", "No se pudo crear la unidad virtual: salida"},
                    FailureCase{"", "mal \xFF", "No se pudo crear la unidad virtual: mal \xEF\xBF\xBD"}));

// Since the first match wins, a letter listed twice resolves to its earlier target, "C:\primero".
// The colon is part of the key: "Z" does not find "Z:".
TEST(FindMapping, FirstMatchWinsAndCaseIsIgnored) {
  std::vector<DriveMapping> mappings{{"Q:", "C:\\q"}, {"Z:", "C:\\primero"}, {"Z:", "C:\\segundo"}};
  auto found = find_mapping(mappings, "z:");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->target, "C:\\primero");
  EXPECT_FALSE(find_mapping(mappings, "Y:").has_value());
  EXPECT_FALSE(find_mapping(mappings, "Z").has_value());  // length must match
  EXPECT_FALSE(find_mapping({}, "Z:").has_value());
}

}  // namespace
}  // namespace ondaria
