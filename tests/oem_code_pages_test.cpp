// The two OEM code pages and which one a user's language gives.
#include <gtest/gtest.h>

#include <string>

#include "text/oem_code_pages.hpp"

namespace ondaria {
namespace {

constexpr auto k437 = OemCodePage::cp437;
constexpr auto k850 = OemCodePage::cp850;

TEST(OemCodePages, DecodeEachPageInItsOwnLetters) {
  struct Case {
    std::string bytes;
    OemCodePage page;
    std::string expected;
  };
  const Case cases[] = {
      {"plain name.txt", k850, "plain name.txt"},
      // Where the two pages agree: Western letters 437 already had.
      {"caf\x82 ni\xa4o \x9a", k437, "caf\xc3\xa9 ni\xc3\xb1o \xc3\x9c"},
      {"caf\x82 ni\xa4o \x9a", k850, "caf\xc3\xa9 ni\xc3\xb1o \xc3\x9c"},
      // Where they part: 437's box pieces, Greek and signs are 850's letters.
      {"\xb5\xd6\xe0\x9b\x9d", k437, "\xe2\x95\xa1\xe2\x95\x93\xce\xb1\xc2\xa2\xc2\xa5"},  // "╡╓α¢¥"
      {"\xb5\xd6\xe0\x9b\x9d", k850, "\xc3\x81\xc3\x8d\xc3\x93\xc3\xb8\xc3\x98"},          // "ÁÍÓøØ"
      // The last byte of each: a no-break space in both.
      {"\xff", k437, "\xc2\xa0"},
      {"\xff", k850, "\xc2\xa0"},
      // Control codes read as the PC draws them, in both pages.
      {"\x01\x7f", k437, "\xe2\x98\xba\xe2\x8c\x82"},  // "☺⌂"
      {"\x01\x7f", k850, "\xe2\x98\xba\xe2\x8c\x82"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_oem(c.bytes, c.page), c.expected) << testing::PrintToString(c.bytes);
}

TEST(OemCodePages, EveryByteOfBothPagesIsOneCharacter) {
  for (const OemCodePage page : {k437, k850}) {
    for (int byte = 1; byte < 256; ++byte) {
      const std::string decoded = decode_oem(std::string(1, static_cast<char>(byte)), page);
      const auto lead = static_cast<unsigned char>(decoded.front());
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      EXPECT_EQ(decoded.size(), length) << byte;
      if (byte >= 0x20 && byte < 0x7F) {
        EXPECT_EQ(decoded, std::string(1, static_cast<char>(byte)));
      }
    }
  }
}

TEST(OemCodePages, TheUsersLanguageGivesThePageWindowsGivesIt) {
  struct Case {
    const char* locale;
    OemCodePage expected;
  };
  const Case cases[] = {
      {"es_ES.UTF-8", k850},  {"es", k850},          {"es_MX.UTF-8", k850},         {"ca_ES.UTF-8@valencia", k850},
      {"gl_ES", k850},        {"eu_ES.UTF-8", k850}, {"fr_CA.UTF-8", k850},         {"de_CH.UTF-8", k850},
      {"de_DE@euro", k850},   {"it_IT", k850},       {"pt_BR.UTF-8", k850},         {"nl_BE", k850},
      {"da_DK", k850},        {"sv_SE", k850},       {"nb_NO.UTF-8", k850},         {"nn_NO", k850},
      {"no_NO", k850},        {"fi_FI", k850},       {"is_IS", k850},
      // English: 437 as in the United States, 850 where British and Irish Windows have it.
      {"en_US.UTF-8", k437},  {"en", k437},          {"en_AU.UTF-8", k437},         {"en_GB.UTF-8", k850},
      {"en_IE@euro", k850},
      // No language known, or none with a page here.
      {"C", k437},            {"C.UTF-8", k437},     {"POSIX", k437},               {"", k437},
      {"ru_RU.UTF-8", k437},  {"el_GR", k437},       {"tr_TR.UTF-8", k437},         {"est_EE", k437},
  };
  for (const auto& c : cases) EXPECT_EQ(oem_code_page_for_locale(c.locale), c.expected) << c.locale;
}

TEST(OemCodePages, TheCharacterSetLocaleFollowsThePosixPrecedence) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::string expected;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"},
      {nullptr, "es_ES.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"},
      {"", "", "fr_FR.UTF-8", "fr_FR.UTF-8"},  // set but empty counts as not set
      {nullptr, nullptr, "en_GB.UTF-8", "en_GB.UTF-8"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(character_locale(c.lc_all, c.lc_ctype, c.lang), c.expected) << c.expected;
}

TEST(OemCodePages, OnlyPagesWithATableAreTakenByNumber) {
  EXPECT_EQ(oem_code_page_numbered(437), k437);
  EXPECT_EQ(oem_code_page_numbered(850), k850);
  EXPECT_EQ(oem_code_page_numbered(852), std::nullopt);  // Central Europe: no table here
  EXPECT_EQ(oem_code_page_numbered(0), std::nullopt);
}

}  // namespace
}  // namespace ondaria
