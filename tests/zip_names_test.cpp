#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/entry_name_encoding.hpp"
#include "ops/extract_zip.hpp"
#include "support/extract_alone.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

// Hosts as the high byte of "version made by".
constexpr std::uint8_t kDos = 0, kOs2Hpfs = 6, kMacintosh = 7, kNtfs = 10, kMvs = 11, kVfat = 14, kUnix = 3,
                       kOsX = 19;

// "version made by" for a host, the format version 2.0 in the low byte.
constexpr std::uint16_t made_on(std::uint8_t host) { return static_cast<std::uint16_t>(host << 8 | 20); }

const std::string kAlbum = "\xc3\x81lbum Navide\xc3\xb1o/foto.jpg";  // "Álbum Navideño/foto.jpg"
// The same bytes read as code page 437: "├ülbum Navide├▒o/foto.jpg".
const std::string kAlbumCp437 = "\xe2\x94\x9c\xc3\xbclbum Navide\xe2\x94\x9c\xe2\x96\x92o/foto.jpg";
// "╚é.TXT" in code page 437, whose bytes happen to be the UTF-8 of "Ȃ.TXT".
const std::string kBoxE = "\xc8\x82.TXT";
const std::string kBoxEUtf8 = "\xe2\x95\x9a\xc3\xa9.TXT";
const std::string kCafe = "caf\x82/ni\xa4o.txt";  // "café/niño.txt" in code page 437, not UTF-8
const std::string kCafeUtf8 = "caf\xc3\xa9/ni\xc3\xb1o.txt";

struct RuleCase {
  const char* label;
  std::string stored;
  std::uint8_t host;
  NameEncoding expected;
  OemCodePage users_page = OemCodePage::cp437;
};

class ZipReaderNameRule : public testing::TestWithParam<RuleCase> {};

TEST_P(ZipReaderNameRule, ReadsUnmarkedUtf8OnlyFromUnixAndOsXAndCodePageHostsInTheUsersPage) {
  EXPECT_EQ(unmarked_name_encoding(GetParam().stored, GetParam().host, GetParam().users_page), GetParam().expected)
      << GetParam().label;
}

constexpr auto kUtf8 = NameEncoding::utf8;
constexpr auto kCp437 = NameEncoding::cp437;
constexpr auto kCp850 = NameEncoding::cp850;
constexpr auto kUser850 = OemCodePage::cp850;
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
        RuleCase{"dos_ascii", "plain/ascii.txt", kDos, kCp437},
        // Code page hosts write the page of the system they ran on: the user's.
        RuleCase{"dos_for_a_850_user", kCafe, kDos, kCp850, kUser850},
        RuleCase{"ntfs_for_a_850_user", kCafe, kNtfs, kCp850, kUser850},
        RuleCase{"vfat_for_a_850_user", kCafe, kVfat, kCp850, kUser850},
        RuleCase{"os2_hpfs_for_a_850_user", kCafe, kOs2Hpfs, kCp850, kUser850},
        RuleCase{"dos_utf8_bytes_for_a_850_user", kAlbum, kDos, kCp850, kUser850},
        // Other hosts are no OEM system: the format's page stays.
        RuleCase{"unix_stray_bytes_for_a_850_user", kCafe, kUnix, kCp437, kUser850},
        RuleCase{"classic_mac_for_a_850_user", kCafe, kMacintosh, kCp437, kUser850},
        RuleCase{"mvs_for_a_850_user", kCafe, kMvs, kCp437, kUser850},
        RuleCase{"unix_utf8_for_a_850_user", kAlbum, kUnix, kUtf8, kUser850}),
    [](const auto& info) { return std::string(info.param.label); });

Result<ZipArchive> open_archive(const std::string& path, OemCodePage users_page = OemCodePage::cp437) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file), users_page);
}

struct ArchiveCase {
  const char* label;
  FixtureEntry entry;
  std::string expected;
};

class ZipReaderNames : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ZipReaderNames, DecodeByFlagFieldAndHost) {
  TempDir dir;
  write_text(dir / "n.zip", make_zip({GetParam().entry}));
  auto archive = open_archive(dir / "n.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  auto entry = archive->entry(0);
  ASSERT_TRUE(entry) << entry.error().text;
  EXPECT_EQ(entry->name, GetParam().expected) << GetParam().label;
}

const std::string kEuro = "\xe2\x82\xac.txt";
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderNames,
    testing::Values(
        ArchiveCase{"unix_unflagged_utf8", {.name = kAlbum, .made_by = made_on(kUnix)}, kAlbum},
        ArchiveCase{"osx_unflagged_utf8", {.name = kAlbum, .made_by = made_on(kOsX)}, kAlbum},
        ArchiveCase{"dos_unflagged_utf8", {.name = kAlbum, .made_by = made_on(kDos)}, kAlbumCp437},
        ArchiveCase{"ntfs_unflagged_utf8", {.name = kAlbum, .made_by = made_on(kNtfs)}, kAlbumCp437},
        ArchiveCase{"vfat_unflagged_utf8", {.name = kAlbum, .made_by = made_on(kVfat)}, kAlbumCp437},
        ArchiveCase{"unix_flagged_utf8", {.name = kAlbum, .flags = kFlagUtf8, .made_by = made_on(kUnix)}, kAlbum},
        ArchiveCase{"dos_flagged_utf8", {.name = kAlbum, .flags = kFlagUtf8, .made_by = made_on(kDos)}, kAlbum},
        ArchiveCase{"unix_cp437", {.name = kCafe, .made_by = made_on(kUnix)}, kCafeUtf8},
        ArchiveCase{"dos_cp437", {.name = kCafe, .made_by = made_on(kDos)}, kCafeUtf8},
        // A matching Unicode Path field names the entry even where the stored
        // bytes would read as UTF-8.
        ArchiveCase{"unix_matching_field",
                    {.name = kBoxE, .extra = unicode_path_field(kBoxE, kBoxEUtf8), .made_by = made_on(kUnix)},
                    kBoxEUtf8},
        ArchiveCase{"dos_matching_field",
                    {.name = "EURO.TXT", .extra = unicode_path_field("EURO.TXT", kEuro), .made_by = made_on(kDos)},
                    kEuro},
        // A field checked against another name is no field: the host decides.
        ArchiveCase{"unix_field_of_another_name",
                    {.name = kAlbum, .extra = unicode_path_field("OTHER.TXT", kEuro), .made_by = made_on(kUnix)},
                    kAlbum},
        ArchiveCase{"dos_field_of_another_name",
                    {.name = kAlbum, .extra = unicode_path_field("OTHER.TXT", kEuro), .made_by = made_on(kDos)},
                    kAlbumCp437},
        ArchiveCase{"unix_ascii", {.name = "plain/ascii.txt", .made_by = made_on(kUnix)}, "plain/ascii.txt"},
        ArchiveCase{"dos_ascii", {.name = "plain/ascii.txt", .made_by = made_on(kDos)}, "plain/ascii.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// Names as archivers on the users' own systems wrote them, read with the
// page the user's language gives.
struct UsersNameCase {
  const char* label;
  const char* locale;  // the user's language, as the environment gives it
  std::string stored;
  std::uint16_t made_by;
  std::string expected;
  std::uint16_t flags = 0;
};

class ZipReaderUsersNames : public testing::TestWithParam<UsersNameCase> {};

TEST_P(ZipReaderUsersNames, ReadInTheCodePageOfTheUsersLanguage) {
  const UsersNameCase& c = GetParam();
  TempDir dir;
  write_text(dir / "n.zip", make_zip({{.name = c.stored, .flags = c.flags, .made_by = c.made_by}}));
  auto archive = open_archive(dir / "n.zip", oem_code_page_for_locale(c.locale));
  ASSERT_TRUE(archive) << archive.error().text;
  auto entry = archive->entry(0);
  ASSERT_TRUE(entry) << entry.error().text;
  EXPECT_EQ(entry->name, c.expected) << c.label;
}

// "Índice general.txt" as a Spanish Windows writes it: 0xD6 is "Í" in 850,
// "╓" in 437.
const std::string kIndice850 = "\xd6ndice general.txt";
const std::string kIndice = "\xc3\x8dndice general.txt";
// A menu drawn in names on an old DOS disk: corners and lines both pages
// hold, and 437's "╡╢╖" where 850 has "ÁÂÀ".
const std::string kDosMenu = "\xc9\xcd\xbb\xba\xc8\xbc\xb5\xb6\xb7.TXT";
const std::string kDosMenu437 =
    "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x95\x91\xe2\x95\x9a\xe2\x95\x9d\xe2\x95\xa1\xe2\x95\xa2"
    "\xe2\x95\x96.TXT";  // "╔═╗║╚╝╡╢╖.TXT"
const std::string kDosMenu850 =
    "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x95\x91\xe2\x95\x9a\xe2\x95\x9d\xc3\x81\xc3\x82\xc3\x80"
    ".TXT";  // "╔═╗║╚╝ÁÂÀ.TXT"
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderUsersNames,
    testing::Values(
        UsersNameCase{"spanish_windows", "es_ES.UTF-8", kIndice850, made_on(kDos), kIndice},
        UsersNameCase{"spanish_windows_ntfs", "es_MX.UTF-8", kIndice850, made_on(kNtfs), kIndice},
        UsersNameCase{"spanish_name_for_an_american", "en_US.UTF-8", kIndice850, made_on(kDos),
                      "\xe2\x95\x93ndice general.txt"},  // "╓ndice general.txt"
        UsersNameCase{"german_windows", "de_DE.UTF-8", "Gr\x94\xe1" "e.txt", made_on(kDos),
                      "Gr\xc3\xb6\xc3\x9f" "e.txt"},  // "Größe.txt"
        UsersNameCase{"french_windows", "fr_FR.UTF-8", "\x90l\x8ave \x82t\x82.txt", made_on(kDos),
                      "\xc3\x89l\xc3\xa8ve \xc3\xa9t\xc3\xa9.txt"},  // "Élève été.txt"
        UsersNameCase{"british_windows", "en_GB.UTF-8", kIndice850, made_on(kDos), kIndice},
        UsersNameCase{"dos_menu_no_language", "C", kDosMenu, made_on(kDos), kDosMenu437},
        UsersNameCase{"dos_menu_american", "en_US.UTF-8", kDosMenu, made_on(kDos), kDosMenu437},
        UsersNameCase{"dos_menu_spanish", "es_ES.UTF-8", kDosMenu, made_on(kDos), kDosMenu850},
        // From a Unix host the stored bytes are no OEM page of the user's.
        UsersNameCase{"unix_stray_bytes_spanish", "es_ES.UTF-8", kIndice850, made_on(kUnix),
                      "\xe2\x95\x93ndice general.txt"},
        // What says its encoding keeps it.
        UsersNameCase{"flagged_utf8_spanish", "es_ES.UTF-8", kIndice, made_on(kDos), kIndice, kFlagUtf8},
        UsersNameCase{"unix_utf8_spanish", "es_ES.UTF-8", kIndice, made_on(kUnix), kIndice}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReaderUsersNames, AMatchingUnicodePathFieldWinsOverTheUsersPage) {
  TempDir dir;
  write_text(dir / "n.zip", make_zip({{.name = kIndice850,
                                       .extra = unicode_path_field(kIndice850, kEuro),
                                       .made_by = made_on(kDos)}}));
  auto archive = open_archive(dir / "n.zip", OemCodePage::cp850);
  ASSERT_TRUE(archive) << archive.error().text;
  auto entry = archive->entry(0);
  ASSERT_TRUE(entry) << entry.error().text;
  EXPECT_EQ(entry->name, kEuro);
}

// A file's bytes through our own file layer, which takes UTF-8 names on every
// system (the test helpers' streams would take the Windows code page).
std::string read_bytes(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return "cannot open: " + file.error().text;
  std::string out;
  std::vector<std::byte> piece(256);
  for (;;) {
    auto got = file->read(piece);
    if (!got) return "cannot read: " + got.error().text;
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

TEST(ExtractZipNames, UnixAndOsXNamesLandAsWritten) {
  TempDir dir;
  write_text(dir / "Navidad.zip",
             make_zip({
                 {.name = "\xc3\x81lbum Navide\xc3\xb1o/", .made_by = made_on(kUnix)},
                 {.name = kAlbum, .data = "jpeg", .made_by = made_on(kUnix)},
                 {.name = "A\xc3\xb1o Nuevo/brindis.txt", .data = "osx", .made_by = made_on(kOsX)},
                 {.name = kCafe, .data = "dos", .made_by = made_on(kDos)},
                 // From a DOS host, bytes that read as UTF-8 stay code page 437.
                 {.name = "\xc3\x81rbol.txt", .data = "dos utf8", .made_by = made_on(kDos)},
             }));
  RecordingApp app;
  ProgressTotals totals;
  totals.total_bytes = 100;
  auto result = testing_support::extract_alone(app.handle, dir / "Navidad.zip", dir / "out/Navidad.zip", totals);
  ASSERT_TRUE(result) << result.error().text;

  EXPECT_EQ(list_tree(dir / "out/Navidad"),
            (std::vector<std::string>{
                "A\xc3\xb1o Nuevo/",  // "Año Nuevo/"
                "A\xc3\xb1o Nuevo/brindis.txt",
                "caf\xc3\xa9/",  // "café/"
                "caf\xc3\xa9/ni\xc3\xb1o.txt",
                "\xc3\x81lbum Navide\xc3\xb1o/",  // "Álbum Navideño/"
                kAlbum,
                "\xe2\x94\x9c\xc3\xbcrbol.txt",  // "├ürbol.txt"
            }));
  EXPECT_EQ(read_bytes(dir / ("out/Navidad/" + kAlbum)), "jpeg");
  EXPECT_EQ(read_bytes(dir / "out/Navidad/A\xc3\xb1o Nuevo/brindis.txt"), "osx");
  // The progress shows the same names.
  const auto texts = app.sink->progress_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\xc3\x81lbum Navide\xc3\xb1o\\foto.jpg"), texts.end());
}

}  // namespace
}  // namespace ondaria
