#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zip/entry_name_encoding.hpp"

namespace ondaria {
namespace {

// Hosts as the high byte of "version made by".
constexpr std::uint8_t kDos = 0, kOs2Hpfs = 6, kMacintosh = 7, kNtfs = 10, kMvs = 11, kVfat = 14, kUnix = 3,
                       kOsX = 19;

const std::string kAlbum = "\xc3\x81lbum Navide\xc3\xb1o/foto.jpg";  // "Álbum Navideño/foto.jpg"
// "╚é.TXT" in code page 437, whose bytes happen to be the UTF-8 of "Ȃ.TXT".
const std::string kBoxE = "\xc8\x82.TXT";
const std::string kCafe = "caf\x82/ni\xa4o.txt";  // "café/niño.txt" in code page 437, not UTF-8

struct RuleCase {
  const char* label;
  std::string stored;
  std::uint8_t host;
  NameEncoding expected;
};

class ZipReaderNameRule : public testing::TestWithParam<RuleCase> {};

TEST_P(ZipReaderNameRule, ReadsUnmarkedUtf8OnlyFromUnixAndOsX) {
  EXPECT_EQ(unmarked_name_encoding(GetParam().stored, GetParam().host), GetParam().expected) << GetParam().label;
}

constexpr auto kUtf8 = NameEncoding::utf8;
constexpr auto kCp437 = NameEncoding::cp437;
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderNameRule,
    testing::Values(
        RuleCase{"unix_utf8", kAlbum, kUnix, kUtf8},
        RuleCase{"osx_utf8", kAlbum, kOsX, kUtf8},
        RuleCase{"osx_four_byte_utf8", "\xf0\x9f\x8e\x84.jpg", kOsX, kUtf8},
        // Unmarked, a Unix host is taken at its word.
        RuleCase{"unix_cp437_that_reads_as_utf8", kBoxE, kUnix, kUtf8},
        // Code page hosts keep code page 437 even for bytes that are valid UTF-8.
        RuleCase{"dos_utf8_bytes", kAlbum, kDos, kCp437},
        RuleCase{"dos_cp437_that_reads_as_utf8", kBoxE, kDos, kCp437},
        RuleCase{"ntfs_utf8_bytes", kAlbum, kNtfs, kCp437},
        RuleCase{"vfat_utf8_bytes", kAlbum, kVfat, kCp437},
        RuleCase{"mvs_utf8_bytes", kAlbum, kMvs, kCp437},
        RuleCase{"os2_hpfs_utf8_bytes", kAlbum, kOs2Hpfs, kCp437},
        RuleCase{"classic_mac_utf8_bytes", kAlbum, kMacintosh, kCp437},
        // Ill-formed UTF-8 from a Unix or OS X host stays code page 437.
        RuleCase{"unix_stray_bytes", kCafe, kUnix, kCp437},
        RuleCase{"osx_stray_bytes", kCafe, kOsX, kCp437},
        RuleCase{"unix_overlong_slash", "a\xc0\xaf" "b.txt", kUnix, kCp437},
        RuleCase{"unix_surrogate", "\xed\xa0\x80.txt", kUnix, kCp437},
        RuleCase{"unix_cut_sequence", "caf\xc3", kUnix, kCp437},
        RuleCase{"unix_beyond_u10ffff", "\xf4\x90\x80\x80.txt", kUnix, kCp437},
        // Pure ASCII reads the same in both; it is not taken for UTF-8 on its own.
        RuleCase{"unix_ascii", "plain/ascii.txt", kUnix, kCp437},
        RuleCase{"dos_ascii", "plain/ascii.txt", kDos, kCp437}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ondaria
