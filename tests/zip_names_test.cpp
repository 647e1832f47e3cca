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

Result<ZipArchive> open_archive(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file));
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
