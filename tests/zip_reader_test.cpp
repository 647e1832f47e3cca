/*
 * Builds ZIP archives as byte strings with make_zip, writes them to a temporary directory and
 * reads them back through ZipArchive and measure_zip, comparing names, sizes, data and error texts
 * with fixed expectations. A failure is pinned to the step where it must appear: opening the
 * archive, listing an entry, the size pass or reading the data. Tests that need an open archive go
 * through open_archive, and whole entries are drained by read_all. The refusal, compression and
 * damage tests are driven by tables whose fixture entries deliberately disagree with their own
 * headers or carry a ready-made compressed payload. Expected texts are the user's Spanish
 * messages, compared in full, so changing a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/deflated_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/measure_zip.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

// A failed open and a rejected archive come back through the same Result, so a caller's one check
// covers both. The file is moved into the archive, which reads from it from then on. The code page
// is fixed to cp437, and the name expectations below depend on that.
Result<ZipArchive> open_archive(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file), OemCodePage::cp437);
}

// Every entry's data read to its end in small pieces; the reader's text on failure.
Result<std::string> read_all(ZipArchive& archive, std::uint64_t index) {
  auto data = archive.open_data(index);
  if (!data) return fail(data.error());
  std::string out;
  // The piece is far smaller than most of the entries read, so a 200000-byte entry needs at least
  // 200 calls and the decoder has to carry its state from one to the next.
  std::vector<std::byte> piece(1000);
  for (;;) {
    auto got = data->read(piece);
    // An error drops what was gathered so far: damage found only at the end of the data still
    // fails the whole read.
    if (!got) return fail(got.error());
    // A count of zero is the end of the data, not a failure; an empty entry gives an empty string
    // here.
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
  // The third name shows the cost of the missing flag: bytes C3 A9 become the two code page 437
  // characters U+251C and U+2310, and C3 B1 become U+251C and U+2592. The first two entries differ
  // in their stored bytes yet must decode to the same name.
  EXPECT_EQ(names, (std::vector<std::string>{utf8, utf8, "caf\xe2\x94\x9c\xe2\x8c\x90/ni\xe2\x94\x9c\xe2\x96\x92o.txt",
                                             euro_utf8, "OTHER.TXT", "plain/ascii.txt"}));
}

// An entry whose bit 11 promises a UTF-8 name it does not have is refused on
// its own, named with its bytes escaped; the archive and its other entries
// read, and the size pass counts it.
TEST(ZipReader, AFalseUtf8NameRefusesOnlyItsEntry) {
  // Each name is broken in a different way: a lone continuation byte, a sequence missing its third
  // byte, C0 AF as a two-byte spelling of the slash, an encoded U+D800, and FF, which UTF-8 does
  // not use at all. In the shown form only the bad bytes turn into \xNN with upper-case digits;
  // the rest of the name stays readable.
  const struct {
    const char* label;
    std::string name;
    std::string shown;
    bool prefixed;  // behind other data, as a self-extractor
  } cases[] = {
      {"a code page 437 byte", "caf\x82.txt", "caf\\x82.txt", false},
      {"a cut sequence in a folder", "dir/a\xe2\x82.txt", "dir/a\\xE2\\x82.txt", false},
      {"an overlong form", "\xc0\xaf.txt", "\\xC0\\xAF.txt", false},  // the shape libzip lets through
      {"a surrogate", "\xed\xa0\x80.txt", "\\xED\\xA0\\x80.txt", false},
      {"behind other data", "ma\xff.txt", "ma\\xFF.txt", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The bad entry stands between two good ones, and the last is deflated with a valid UTF-8
    // name, so a reader that dropped the flag for the whole archive would get that last name
    // wrong.
    const std::string zip = make_zip({{.name = "antes.txt", .data = "before"},
                                      {.name = c.name, .data = "xyz", .flags = kFlagUtf8},
                                      {.name = "despu\xc3\xa9s.txt", .data = "after", .method = kDeflate, .flags = kFlagUtf8}});
    write_text(dir / "bad.zip", c.prefixed ? with_prefix(zip) : zip);
    auto archive = open_archive(dir / "bad.zip");
    ASSERT_TRUE(archive) << c.label << ": " << archive.error().text;
    ASSERT_EQ(archive->entry_count(), 3u) << c.label;
    auto refused = archive->entry(1);
    // Looking the entry up succeeds; the refusal travels inside it, in its own field. That lets a
    // listing go on past it, and keeps its size available.
    ASSERT_TRUE(refused) << c.label << ": " << refused.error().text;
    EXPECT_EQ(refused->name, c.shown) << c.label;
    ASSERT_TRUE(refused->refused.has_value()) << c.label;
    EXPECT_EQ(refused->refused->text, c.shown + ": el nombre no es UTF-8 valido aunque la entrada lo declara") << c.label;
    EXPECT_EQ(refused->size, 3u) << c.label;
    // Indices 0 and 2 are the neighbours. Their places must not shift because entry 1 is refused.
    for (const std::uint64_t i : {0u, 2u}) {
      auto entry = archive->entry(i);
      ASSERT_TRUE(entry) << c.label << ": " << entry.error().text;
      EXPECT_FALSE(entry->refused.has_value()) << c.label;
      auto data = read_all(*archive, i);
      ASSERT_TRUE(data) << c.label << ": " << data.error().text;
      EXPECT_EQ(*data, i == 0 ? "before" : "after") << c.label;
    }
    EXPECT_EQ(archive->entry(2)->name, "despu\xc3\xa9s.txt") << c.label;
    auto measured = measure_zip(dir / "bad.zip", OemCodePage::cp437);
    ASSERT_TRUE(measured) << c.label << ": " << measured.error().text;
    // The three terms are "before", "xyz" and "after", 14 bytes in all, with the refused entry's 3
    // among them.
    EXPECT_EQ(measured->bytes, 6u + 3 + 5) << c.label;
  }
}

// The flag is hidden from libzip only when that alone is wrong: an archive
// damaged otherwise keeps its refusal.
TEST(ZipReader, AnArchiveDamagedBesidesAFalseUtf8NameIsStillRefused) {
  TempDir dir;
  std::string zip = make_zip({{.name = "caf\x82.txt", .data = "x", .flags = kFlagUtf8},
                              {.name = "b.txt", .data = "y"}});
  // The end record's entry count says one more than the directory holds.
  const std::size_t end = zip.rfind("PK\x05\x06");
  // The end record closes the archive, so searching from the back finds its signature.
  ASSERT_NE(end, std::string::npos);
  // Offsets 8 and 10 hold the low bytes of the entry count for this disk and of the total count,
  // both little-endian. Each goes from 2 to 3, so the two still agree with each other and only the
  // directory contradicts them.
  zip[end + 8] = static_cast<char>(zip[end + 8] + 1);
  zip[end + 10] = static_cast<char>(zip[end + 10] + 1);
  write_text(dir / "bad.zip", zip);
  auto archive = open_archive(dir / "bad.zip");
  // Only the refusal is checked, not its wording.
  ASSERT_FALSE(archive);
}

// One entry the size pass must reject, with the complete message expected, entry name included.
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
  // Unlike a false UTF-8 name, which is counted, an encrypted entry or an unsupported method fails
  // the whole pass: no partial total comes back for the sound entry before it.
  auto measured = measure_zip(dir / "x.zip", OemCodePage::cp437);
  ASSERT_FALSE(measured) << GetParam().label;
  EXPECT_EQ(measured.error().text, GetParam().text);
  // Zero says the failure is the reader's own and not an error of the operating system.
  EXPECT_EQ(measured.error().os_code, 0);
}

// The last lambda turns each label into part of the test's name, so labels must be unique and made
// of letters, digits and underscores. Method 77 has no name in the reader's texts and is shown by
// its number.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderRefusal,
    testing::Values(
        RefusedCase{"encrypted", {.name = "secret.txt", .data = "xxxxxxxxxxxxxxxx", .flags = kFlagEncrypted},
                    "secret.txt: el archivo está cifrado"},
        RefusedCase{"bzip2", {.name = "b.txt", .data = "x", .method = kBzip2, .payload = "BZh9"},
                    "b.txt: formato de compresión no admitido (bzip2)"},
        RefusedCase{"deflate64", {.name = "sub/d.txt", .data = "x", .method = 9},
                    "sub/d.txt: formato de compresión no admitido (Deflate64)"},
        RefusedCase{"lzma", {.name = "l.txt", .data = "x", .method = 14}, "l.txt: formato de compresión no admitido (LZMA)"},
        RefusedCase{"unnamed_method", {.name = "u.txt", .data = "x", .method = 77},
                    "u.txt: formato de compresión no admitido (método 77)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, NotAnArchiveFailsWithTheReadersText) {
  TempDir dir;
  write_text(dir / "texto.zip", "just some text, no archive here");
  write_text(dir / "vacio.zip", "");
  // A file of plain text and an empty one must give the same message.
  for (const char* name : {"texto.zip", "vacio.zip"}) {
    auto measured = measure_zip(dir / name, OemCodePage::cp437);
    ASSERT_FALSE(measured) << name;
    EXPECT_EQ(measured.error().text, "no es un archivo ZIP o está incompleto") << name;
  }
}

TEST(ZipReader, MissingArchiveFailsWithTheSystemText) {
  TempDir dir;
  auto measured = measure_zip(dir / "missing.zip", OemCodePage::cp437);
  ASSERT_FALSE(measured);
  // The text depends on the system, so only the presence of a system error code is checked.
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
  auto measured = measure_zip(dir / "s.zip", OemCodePage::cp437);
  ASSERT_TRUE(measured) << measured.error().text;
  // The total is 71234. The deflated entry counts with its full 70000 bytes, not with its
  // compressed size.
  EXPECT_EQ(measured->bytes, 1000u + 234u + 70000u);
  EXPECT_EQ(measured->files, 3u);  // the refused one too, as its bytes; the folder is none
}

TEST(ZipReader, ReadsStoredAndDeflateDataWhole) {
  TempDir dir;
  std::string big;
  // Multiplying by 7 and keeping the low byte runs through all 256 byte values before repeating,
  // zero and bytes above 0x7F included, so data handled as text or cut at a zero would show up.
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 7));
  // Both entries hold the same content, one stored and one deflated, so a single expected string
  // serves both.
  write_text(dir / "d.zip", make_zip({{.name = "s.bin", .data = big}, {.name = "d.bin", .data = big, .method = kDeflate}}));
  auto archive = open_archive(dir / "d.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  for (std::uint64_t i = 0; i < 2; ++i) {
    auto data = read_all(*archive, i);
    ASSERT_TRUE(data) << data.error().text;
    EXPECT_EQ(*data, big);
  }
}

// Shared by the compressed cases, the turn-about test and one damage case. Its size matters: the
// payloads made from it must stay above the 200000 bytes asserted below.
const std::string kDocument = document_like(700000);

// A ready-made Deflate stream that stands in the archive in place of the fixture's own encoding of
// the data.
struct CompressedCase {
  const char* label;
  std::string payload;
};

class ZipReaderCompressed : public testing::TestWithParam<CompressedCase> {};

TEST_P(ZipReaderCompressed, ReadsWhatTheArchiverWrote) {
  TempDir dir;
  ASSERT_GT(GetParam().payload.size(), 200000u);  // more than one read of compressed bytes
  write_text(dir / "c.zip", make_zip({{.name = "doc.txt", .data = kDocument, .method = kDeflate,
                                       .payload = GetParam().payload}}));
  auto archive = open_archive(dir / "c.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  auto data = read_all(*archive, 0);
  ASSERT_TRUE(data) << GetParam().label << ": " << data.error().text;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 700000-byte texts.
  EXPECT_TRUE(*data == kDocument) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderCompressed,
    testing::Values(CompressedCase{"fastest", raw_deflate(kDocument, 1)},
                    CompressedCase{"smallest", raw_deflate(kDocument, 9)},
                    // Bytes after the final block are not the stream's: ignored, as libzip does.
                    CompressedCase{"followed_by_junk", raw_deflate(kDocument, 6) + "junk after the end"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, EntriesReadTurnAboutKeepTheirOwnDecoding) {
  TempDir dir;
  // Dropping the first 1000 characters and adding a tail gives the second entry content of its
  // own, so decoding state leaking from one entry to the other would spoil the result. It is also
  // the shorter text, so the first entry has to read on alone after the second ends.
  const std::string other = document_like(300000).substr(1000) + "tail";
  write_text(dir / "two.zip",
             make_zip({{.name = "a", .data = kDocument, .method = kDeflate, .payload = raw_deflate(kDocument, 6)},
                       {.name = "b", .data = other, .method = kDeflate, .payload = raw_deflate(other, 6)}}));
  auto archive = open_archive(dir / "two.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  auto first = archive->open_data(0);
  auto second = archive->open_data(1);
  ASSERT_TRUE(first && second);
  std::string got_first, got_second;
  std::vector<std::byte> piece(4096);
  bool first_done = false, second_done = false;
  while (!first_done || !second_done) {
    // std::tie makes tuples of references, so although the binding is declared by value, appending
    // to out and setting done change the variables outside the loop. The shared piece is free for
    // the next entry because its bytes are copied out before the turn passes.
    for (auto [data, out, done] : {std::tie(*first, got_first, first_done), std::tie(*second, got_second, second_done)}) {
      if (done) continue;
      auto got = data.read(piece);
      ASSERT_TRUE(got) << got.error().text;
      out.append(reinterpret_cast<const char*>(piece.data()), *got);
      // An entry is finished only by the read that returns nothing, and is not read again after
      // it.
      done = *got == 0;
    }
  }
  EXPECT_TRUE(got_first == kDocument);
  EXPECT_TRUE(got_second == other);
}

// An entry whose data contradicts its header, and the message the read must end with.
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
  // The archive opens and the entry is listed without complaint: this kind of damage shows only
  // once the data is read.
  ASSERT_TRUE(archive->entry(0));
  auto data = read_all(*archive, 0);
  ASSERT_FALSE(data) << GetParam().label;
  EXPECT_EQ(data.error().text, GetParam().text);
}

// The size of 50000 is also written into the deflate_cut_short payload below, so the two must
// change together.
const std::string kContent(50000, 'z');
// This text and the next carry the prefix of an entry named "a", the name the damage cases use.
const char* const kCrc = "a: los datos están dañados (CRC)";
const char* const kLength = "a: los datos no tienen el tamaño declarado";
// In deflate_cut_short the byte 00 opens a stored block that is not the last, 50 C3 is its length
// 0xC350 = 50000, and AF 3C is that length's complement; no data follows. The explicit length 5 is
// needed because the string starts with a zero byte. Where both checksum and length are wrong, as
// in the cut streams, the CRC message is expected. The length message needs a checksum that
// matches the data present, or more data than declared.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderDamage,
    testing::Values(
        DamageCase{"stored_wrong_crc", {.name = "a", .data = kContent, .crc = 0x12345678}, kCrc},
        DamageCase{"deflate_wrong_crc", {.name = "a", .data = kContent, .method = kDeflate, .crc = 1}, kCrc},
        // Reserved block type 3: not Deflate data at all.
        DamageCase{"deflate_garbage",
                   {.name = "a", .data = kContent, .method = kDeflate, .payload = std::string("\x07\xff\xff\xff", 4)},
                   "a: los datos comprimidos están dañados"},
        // More data than declared: damaged even though the CRC of what was meant matches.
        DamageCase{"longer_than_declared", {.name = "a", .data = kContent, .declared_size = 100},
                   kLength},
        // A Deflate stream cut short after its first block header.
        DamageCase{"deflate_cut_short",
                   {.name = "a", .data = kContent, .method = kDeflate, .payload = std::string("\x00\x50\xc3\xaf\x3c", 5)},
                   kCrc},
        // An archiver's stream cut in the middle: it ends where its bytes do.
        DamageCase{"huffman_cut_short",
                   {.name = "a", .data = kDocument, .method = kDeflate,
                    .payload = raw_deflate(kDocument, 6).substr(0, 150000)},
                   kCrc},
        // Less data than declared, with the CRC-32 of what is there.
        DamageCase{"empty_wrong_crc", {.name = "a", .data = "", .crc = 0x1234}, kCrc},
        DamageCase{"shorter_than_declared", {.name = "a", .data = "", .declared_size = 100},
                   kLength}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, ReadsZip64ArchivesWithManyEntries) {
  TempDir dir;
  std::vector<FixtureEntry> entries;
  constexpr std::uint64_t kCount = 70000;
  for (std::uint64_t i = 0; i < kCount; ++i) entries.push_back({.name = "f" + std::to_string(i), .data = "xy"});
  // Without a comment the end record is the last 22 bytes, and its entry count sits at offset 8. A
  // count of 70000 exceeds the 16-bit limit of 65535, so the field holds FF FF as a pointer to the
  // ZIP64 record.
  const std::string bytes = make_zip(entries);
  // The classic end record cannot hold the count: only the ZIP64 record does.
  ASSERT_EQ(bytes.substr(bytes.size() - 22 + 8, 2), "\xff\xff");
  write_text(dir / "many.zip", bytes);

  auto measured = measure_zip(dir / "many.zip", OemCodePage::cp437);
  ASSERT_TRUE(measured) << measured.error().text;
  EXPECT_EQ(measured->bytes, 2 * kCount);
  auto archive = open_archive(dir / "many.zip");
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entry_count(), kCount);
  // Index 69999 does not fit in 16 bits: cut to them it would be 4463, and the name would come
  // back as f4463. The name has to tell, since every entry holds the same data.
  auto last = archive->entry(kCount - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->name, "f69999");
  auto data = read_all(*archive, kCount - 1);
  ASSERT_TRUE(data) << data.error().text;
  EXPECT_EQ(*data, "xy");
}

}  // namespace
}  // namespace ondaria
