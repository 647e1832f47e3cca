/*
 * Checks that the command lines built by windows_command_line and quote_windows_argument split
 * back into the arguments that went in. crt_parse stands in for the receiving program, so its own
 * test against known examples comes first: the round trips prove something only if that model is
 * right. The parameterized test joins a list, splits it again and compares. The last test pins
 * exact strings, because a round trip would also accept quotes that are not needed.
 */
#include <gtest/gtest.h>

#include "platform/windows_command_line.hpp"

namespace ondaria {
namespace {

// How the Microsoft C runtime splits a command line into argv (the rules of
// its startup code since 2008), written out so our quoting can be checked
// against it on any platform.
std::vector<std::string> crt_parse(const std::string& line) {
  std::vector<std::string> argv;
  std::size_t p = 0;
  // Reading past the end gives '\0', so the look ahead at p + 1 needs no bounds check and every
  // loop has one end marker.
  const auto at = [&](std::size_t i) { return i < line.size() ? line[i] : '\0'; };

  // The program name: up to the closing quote, or to the first blank; no escapes.
  std::string program;
  bool quoted = false;
  for (; at(p) != '\0'; ++p) {
    char c = at(p);
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) break;
    program += c;
  }
  argv.push_back(program);

  while (true) {
    while (at(p) == ' ' || at(p) == '\t') ++p;
    // Tested after the blanks are skipped, so blanks at the end of the line add no empty argument.
    if (at(p) == '\0') break;
    std::string arg;
    bool in_quotes = false;
    while (true) {
      bool copy = true;
      std::size_t slashes = 0;
      while (at(p) == '\\') {
        ++p;
        ++slashes;
      }
      if (at(p) == '"') {
        // An even run of backslashes leaves the quote as a delimiter, an odd run makes it a
        // literal character. Three before a quote give one backslash and a quote; four give two
        // backslashes and a delimiter.
        if (slashes % 2 == 0) {
          if (in_quotes && at(p + 1) == '"') {
            ++p;  // "" inside quotes is one literal quote
          } else {
            copy = false;
            in_quotes = !in_quotes;
          }
        }
        // Halved only when a quote follows: in a\\\b all three backslashes stay.
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      char c = at(p);
      if (c == '\0' || (!in_quotes && (c == ' ' || c == '\t'))) break;
      if (copy) arg += c;
      ++p;
    }
    // Pushed even when empty, which is how "" on the line becomes an empty argument.
    argv.push_back(arg);
  }
  return argv;
}

TEST(CrtParseReference, FollowsTheDocumentedExamples) {
  // The examples Microsoft documents for its argument parsing.
  EXPECT_EQ(crt_parse(R"(p "a b c" d e)"), (std::vector<std::string>{"p", "a b c", "d", "e"}));
  EXPECT_EQ(crt_parse(R"(p "ab\"c" "\\" d)"), (std::vector<std::string>{"p", "ab\"c", "\\", "d"}));
  EXPECT_EQ(crt_parse(R"(p a\\\b d"e f"g h)"), (std::vector<std::string>{"p", R"(a\\\b)", "de fg", "h"}));
  EXPECT_EQ(crt_parse(R"(p a\\\"b c d)"), (std::vector<std::string>{"p", R"(a\"b)", "c", "d"}));
  EXPECT_EQ(crt_parse(R"(p a\\\\"b c" d e)"), (std::vector<std::string>{"p", R"(a\\b c)", "d", "e"}));
  EXPECT_EQ(crt_parse(R"(p a"b"" c d)"), (std::vector<std::string>{"p", "ab\" c d"}));
  EXPECT_EQ(crt_parse(R"("C:\Program Files\x.exe" y)"), (std::vector<std::string>{"C:\\Program Files\\x.exe", "y"}));
}

class WindowsQuoting : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WindowsQuoting, TheChildGetsBackExactlyTheArguments) {
  const auto& args = GetParam();
  std::string line = windows_command_line("subst", args);
  // crt_parse returns the program name as the first element, so it has to lead the expected list
  // too.
  std::vector<std::string> expected{"subst"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(crt_parse(line), expected) << "command line: " << line;
}

// A folder that ends in a backslash and contains a blank is the hard case: the closing quote would
// be read as a literal one unless that backslash is doubled. In the last row the literal is split
// after \xB1 because the hex escape would otherwise take in the following "a".
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsQuoting,
    testing::Values(std::vector<std::string>{"Z:", R"(C:\Datos\Carpeta profunda)"},
                    std::vector<std::string>{"Z:", R"(C:\a & b\100% real)"},
                    std::vector<std::string>{"Z:", R"(C:\%PATH%\x&y)"},
                    std::vector<std::string>{"Z:", R"(C:\con espacio\)"},
                    std::vector<std::string>{"Z:", R"(C:\sin_espacio\)"},
                    std::vector<std::string>{"Z:", R"(C:\dos\\)"}, std::vector<std::string>{"Z:", R"(C:\a b\\\)"},
                    std::vector<std::string>{"", "x", ""}, std::vector<std::string>{"\"", "\\\"", "\\\\\""},
                    std::vector<std::string>{R"(say "hi" \"there\")", "tab\there", "new\nline"},
                    std::vector<std::string>{R"(\\server\share\a b)", R"(a\\b\\\c)"},
                    std::vector<std::string>{"/C", "subst", "Z:", "/D"},
                    std::vector<std::string>{"ma\xC3\xB1" "ana \xE2\x82\xAC"}));

TEST(WindowsQuoting, PlainArgumentsStayBareAndOthersAreQuoted) {
  EXPECT_EQ(windows_command_line("cmd", {"/C", "subst", "Z:", "/D"}), "cmd /C subst Z: /D");
  EXPECT_EQ(windows_command_line("explorer", {"Z:\\"}), "explorer Z:\\");
  EXPECT_EQ(quote_windows_argument(""), "\"\"");
  // Only the backslash that touches the closing quote is doubled; the one after C: stays single.
  EXPECT_EQ(quote_windows_argument(R"(C:\a b\)"), R"("C:\a b\\")");
  EXPECT_EQ(quote_windows_argument(R"(a"b)"), R"("a\"b")");
  EXPECT_EQ(windows_command_line(R"(C:\Program Files\x.exe)", {"y"}), R"("C:\Program Files\x.exe" y)");
}

}  // namespace
}  // namespace ondaria
