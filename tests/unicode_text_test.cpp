// Text shown to people whatever bytes it came from.
#include <gtest/gtest.h>

#include <string>

#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

TEST(UnicodeText, EscapeForDisplayKeepsUtf8AndEscapesTheRest) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"ni\xc3\xb1o \xe2\x82\xac.txt", "ni\xc3\xb1o \xe2\x82\xac.txt"},  // well-formed UTF-8 stays
      {"ma\xff\xfeo.txt", "ma\\xFF\\xFEo.txt"},                          // stray bytes
      {"cut\xe2\x82", "cut\\xE2\\x82"},                                   // a sequence cut short
      {"\xc0\xaf", "\\xC0\\xAF"},                                         // an overlong form
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                                // a surrogate
      {"tab\there\n", "tab\\x09here\\x0A"},                               // control characters
      {"del\x7f", "del\\x7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_for_display(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace ondaria
