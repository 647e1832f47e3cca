#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/measure_zip.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

Result<ZipArchive> open_archive(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file));
}

// Every entry's data read to its end in small pieces; the reader's text on failure.
Result<std::string> read_all(ZipArchive& archive, std::uint64_t index) {
  auto data = archive.open_data(index);
  if (!data) return fail(data.error());
  std::string out;
  std::vector<std::byte> piece(1000);
  for (;;) {
    auto got = data->read(piece);
    if (!got) return fail(got.error());
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

TEST(ZipReader, DecodesNamesAsTheApplicationNoteSays) {
  TempDir dir;
  const std::string cp437_raw = "caf\x82/ni\xa4o.txt";  // "café/niño.txt" in code page 437
  const std::string utf8 = "caf\xc3\xa9/ni\xc3\xb1o.txt";
  const std::string euro_utf8 = "\xe2\x82\xac.txt";
  write_text(dir / "names.zip",
             make_zip({
                 {.name = cp437_raw, .data = "a"},
                 {.name = utf8, .data = "b", .flags = kFlagUtf8},
                 // From a DOS host (the fixture's own), UTF-8 bytes without
                 // bit 11 are code page 437 characters.
                 {.name = utf8, .data = "c"},
                 // A matching Unicode Path field wins over the stored name.
                 {.name = "EURO.TXT", .data = "d", .extra = unicode_path_field("EURO.TXT", euro_utf8)},
                 // One whose checksum belongs to another name is ignored.
                 {.name = "OTHER.TXT", .data = "e", .extra = unicode_path_field("EURO.TXT", euro_utf8)},
                 {.name = "plain/ascii.txt", .data = "f"},
             }));
  auto archive = open_archive(dir / "names.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < archive->entry_count(); ++i) {
    auto entry = archive->entry(i);
    ASSERT_TRUE(entry) << entry.error().text;
    names.push_back(entry->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{utf8, utf8, "caf\xe2\x94\x9c\xe2\x8c\x90/ni\xe2\x94\x9c\xe2\x96\x92o.txt",
                                             euro_utf8, "OTHER.TXT", "plain/ascii.txt"}));
}

TEST(ZipReader, RefusesBadUtf8WhenBit11PromisesUtf8) {
  TempDir dir;
  write_text(dir / "bad.zip", make_zip({{.name = "caf\x82.txt", .data = "x", .flags = kFlagUtf8}}));
  auto archive = open_archive(dir / "bad.zip");
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().text, "Zip archive inconsistent");
}

struct RefusedCase {
  const char* label;
  FixtureEntry entry;
  const char* text;
};

class ZipReaderRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(ZipReaderRefusal, EndsTheSizePassWithTheReadersText) {
  TempDir dir;
  // A sound entry first: the refusal must come from the entry, not the archive.
  write_text(dir / "x.zip", make_zip({{.name = "ok.txt", .data = "fine"}, GetParam().entry}));
  auto measured = measure_zip(dir / "x.zip");
  ASSERT_FALSE(measured) << GetParam().label;
  EXPECT_EQ(measured.error().text, GetParam().text);
  EXPECT_EQ(measured.error().os_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderRefusal,
    testing::Values(
        RefusedCase{"encrypted", {.name = "secret.txt", .data = "xxxxxxxxxxxxxxxx", .flags = kFlagEncrypted},
                    "Encryption method not supported"},
        RefusedCase{"bzip2", {.name = "b.txt", .data = "x", .method = kBzip2, .payload = "BZh9"},
                    "Compression method not supported"},
        RefusedCase{"deflate64", {.name = "d.txt", .data = "x", .method = 9}, "Compression method not supported"},
        RefusedCase{"lzma", {.name = "l.txt", .data = "x", .method = 14}, "Compression method not supported"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, NotAnArchiveFailsWithTheReadersText) {
  TempDir dir;
  write_text(dir / "texto.zip", "just some text, no archive here");
  write_text(dir / "vacio.zip", "");
  for (const char* name : {"texto.zip", "vacio.zip"}) {
    auto measured = measure_zip(dir / name);
    ASSERT_FALSE(measured) << name;
    EXPECT_EQ(measured.error().text, "Not a zip archive") << name;
  }
}

TEST(ZipReader, MissingArchiveFailsWithTheSystemText) {
  TempDir dir;
  auto measured = measure_zip(dir / "missing.zip");
  ASSERT_FALSE(measured);
  EXPECT_NE(measured.error().os_code, 0);
}

TEST(ZipReader, SizePassAddsDeclaredSizesOfEveryEntry) {
  TempDir dir;
  write_text(dir / "s.zip", make_zip({
                                {.name = "docs/", .data = ""},
                                {.name = "docs/a.txt", .data = std::string(1000, 'a')},
                                {.name = "../escape.txt", .data = std::string(234, 'b')},  // refused later, counted now
                                {.name = "d.txt", .data = std::string(70000, 'd'), .method = kDeflate},
                            }));
  auto measured = measure_zip(dir / "s.zip");
  ASSERT_TRUE(measured) << measured.error().text;
  EXPECT_EQ(*measured, 1000u + 234u + 70000u);
}

TEST(ZipReader, ReadsStoredAndDeflateDataWhole) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 7));
  write_text(dir / "d.zip", make_zip({{.name = "s.bin", .data = big}, {.name = "d.bin", .data = big, .method = kDeflate}}));
  auto archive = open_archive(dir / "d.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  for (std::uint64_t i = 0; i < 2; ++i) {
    auto data = read_all(*archive, i);
    ASSERT_TRUE(data) << data.error().text;
    EXPECT_EQ(*data, big);
  }
}

struct DamageCase {
  const char* label;
  FixtureEntry entry;
  const char* text;
};

class ZipReaderDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ZipReaderDamage, FailsTheReadWithTheReadersText) {
  TempDir dir;
  write_text(dir / "x.zip", make_zip({GetParam().entry}));
  auto archive = open_archive(dir / "x.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_TRUE(archive->entry(0));
  auto data = read_all(*archive, 0);
  ASSERT_FALSE(data) << GetParam().label;
  EXPECT_EQ(data.error().text, GetParam().text);
}

const std::string kContent(50000, 'z');
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderDamage,
    testing::Values(
        DamageCase{"stored_wrong_crc", {.name = "a", .data = kContent, .crc = 0x12345678}, "CRC error"},
        DamageCase{"deflate_wrong_crc", {.name = "a", .data = kContent, .method = kDeflate, .crc = 1}, "CRC error"},
        // Reserved block type 3: not Deflate data at all.
        DamageCase{"deflate_garbage",
                   {.name = "a", .data = kContent, .method = kDeflate, .payload = std::string("\x07\xff\xff\xff", 4)},
                   "Zlib error: data error"},
        // More data than declared: damaged even though the CRC of what was meant matches.
        DamageCase{"longer_than_declared", {.name = "a", .data = kContent, .declared_size = 100},
                   "Zip archive inconsistent"},
        // A Deflate stream cut short after its first block header.
        DamageCase{"deflate_cut_short",
                   {.name = "a", .data = kContent, .method = kDeflate, .payload = std::string("\x00\x50\xc3\xaf\x3c", 5)},
                   "CRC error"},
        // Less data than declared, with the CRC-32 of what is there.
        DamageCase{"empty_wrong_crc", {.name = "a", .data = "", .crc = 0x1234}, "CRC error"},
        DamageCase{"shorter_than_declared", {.name = "a", .data = "", .declared_size = 100},
                   "Zip archive inconsistent"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, ReadsZip64ArchivesWithManyEntries) {
  TempDir dir;
  std::vector<FixtureEntry> entries;
  constexpr std::uint64_t kCount = 70000;
  for (std::uint64_t i = 0; i < kCount; ++i) entries.push_back({.name = "f" + std::to_string(i), .data = "xy"});
  const std::string bytes = make_zip(entries);
  // The classic end record cannot hold the count: only the ZIP64 record does.
  ASSERT_EQ(bytes.substr(bytes.size() - 22 + 8, 2), "\xff\xff");
  write_text(dir / "many.zip", bytes);

  auto measured = measure_zip(dir / "many.zip");
  ASSERT_TRUE(measured) << measured.error().text;
  EXPECT_EQ(*measured, 2 * kCount);
  auto archive = open_archive(dir / "many.zip");
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entry_count(), kCount);
  auto last = archive->entry(kCount - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->name, "f69999");
  auto data = read_all(*archive, kCount - 1);
  ASSERT_TRUE(data) << data.error().text;
  EXPECT_EQ(*data, "xy");
}

}  // namespace
}  // namespace ondaria
