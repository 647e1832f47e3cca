/*
 * Packs small ZIP archives into a temporary folder, unpacks them and checks the files, dates, log
 * lines, progress events and byte counts that result. A test builds the bytes with make_zip,
 * writes them to disk and hands the name to extract, which returns the outcome together with the
 * sink and totals that recorded the run. A problem with the archive as a whole shows up as a
 * failed result; a bad entry shows up only as a log line, so such tests expect success and then
 * read the log. Tests share no state, but within one test the output piles up under dir/out, so
 * archives that must not mix need different names.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "ops/extract_zip.hpp"
#include "platform/target_tree.hpp"
#include "support/extract_alone.hpp"
#include "zip/measure_zip.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

// One unpacking and what it left behind. A new one is made per call, so its transcript and byte
// count start empty even when a test unpacks several archives. A true result doesn't mean that the
// entries were written: damaged, encrypted or refused ones are found in the log of app.sink.
struct Extraction {
  RecordingApp app;
  ProgressTotals totals;
  Status result;
};

// Extracts dir/name into dir/out/<name>, the way the runner hands an archive over.
Extraction extract(const TempDir& dir, const std::string& name, std::uint64_t total_bytes = 1000000) {
  // The output path still carries the archive's extension, and the unpacking takes it off:
  // Fotos.ZIP is passed as out/Fotos.ZIP and lands in out/Fotos. Nothing here creates dir/out, so
  // the call must make the missing parents too. Totals are filled in while it runs and are read by
  // the tests afterwards.
  Extraction run;
  run.totals.total_bytes = total_bytes;
  run.result = testing_support::extract_alone(run.app.handle, dir / name, dir / ("out/" + name), run.totals);
  return run;
}

TEST(ExtractZip, LaysOutEntriesAndRefusesUnsafeNames) {
  TempDir dir;
  write_text(dir / "Fotos.ZIP",
             make_zip({
                 {.name = "empty/"},
                 {.name = "deep/sub/a.txt", .data = "A"},  // no folder entries of its own
                 {.name = "docs\\b.txt", .data = "B"},
                 {.name = "../escape.txt", .data = "no"},
                 {.name = "/etc/x", .data = "no"},
                 {.name = "C:\\x", .data = "no"},
                 {.name = "a/../../b.txt", .data = "no"},
                 {.name = "\\\\server\\share\\x", .data = "no"},
                 {.name = "C:x", .data = "no"},
                 {.name = "dup.txt", .data = "first"},
                 {.name = "dup.txt", .data = "second"},
             }));
  auto run = extract(dir, "Fotos.ZIP");
  ASSERT_TRUE(run.result) << run.result.error().text;

  // The listing covers the whole of out, so it also proves that none of the refused entries left a
  // file or folder there. Folders end in a slash, and deep/ and docs/ appear although only their
  // files are in the archive.
  EXPECT_EQ(list_tree(dir / "out"),
            (std::vector<std::string>{"Fotos/", "Fotos/deep/", "Fotos/deep/sub/", "Fotos/deep/sub/a.txt",
                                      "Fotos/docs/", "Fotos/docs/b.txt", "Fotos/dup.txt", "Fotos/empty/"}));
  EXPECT_EQ(read_text(dir / "out/Fotos/docs/b.txt"), "B");
  // Two entries with one name are both written, in archive order, so the later one is what
  // remains.
  EXPECT_EQ(read_text(dir / "out/Fotos/dup.txt"), "second");
  // Both places are checked because "../escape.txt" leads to out/escape.txt when taken from
  // out/Fotos, and to dir/escape.txt when taken from out.
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/escape.txt"));

  // The order matters as much as the texts. A one-byte file gives two progress events, one before
  // it and one for its single chunk; the folder entry gives none, and a refused name gives a log
  // line in place of progress.
  EXPECT_EQ(run.app.sink->transcript(),
            (std::vector<std::string>{
                "log: Descomprimiendo archivo: Fotos.ZIP",
                "progress: deep\\sub\\a.txt", "progress: deep\\sub\\a.txt",
                "progress: docs\\b.txt", "progress: docs\\b.txt",
                "log: Entrada ZIP omitida por seguridad: ../escape.txt",
                "log: Entrada ZIP omitida por seguridad: /etc/x",
                "log: Entrada ZIP omitida por seguridad: C:\\x",
                "log: Entrada ZIP omitida por seguridad: a/../../b.txt",
                "log: Entrada ZIP omitida por seguridad: \\\\server\\share\\x",
                "log: Entrada ZIP omitida por seguridad: C:x",
                "progress: dup.txt", "progress: dup.txt",
                "progress: dup.txt", "progress: dup.txt",
            }));
  // A, B, "first" and "second" make 13 bytes. The overwritten duplicate counts in full, while the
  // six refused entries add nothing.
  EXPECT_EQ(run.totals.processed_bytes, 1u + 1 + 5 + 6);
}

TEST(ExtractZip, WritesLinksAndOddAttributesAsRegularFiles) {
  TempDir dir;
  // A Unix mode sits in the upper 16 bits of the external attributes, hence the shift. It is read
  // as one only if the high byte of made_by says Unix, which is the 3 in 0x031e. Without that byte
  // the entries would look ordinary and the test would prove nothing.
  constexpr std::uint32_t kUnixSymlink = 0120777u << 16;
  write_text(dir / "l.zip", make_zip({{.name = "link", .data = "/etc/passwd", .external_attributes = kUnixSymlink,
                                       .made_by = 0x031e},
                                      {.name = "fifo", .data = "p", .external_attributes = 0010644u << 16,
                                       .made_by = 0x031e}}));
  auto run = extract(dir, "l.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  for (const char* name : {"link", "fifo"}) {
    // symlink_status doesn't follow links. With plain status, a link to /etc/passwd would report
    // the type of its target, a regular file, and the check would pass wrongly.
    const auto status = std::filesystem::symlink_status(dir / ("out/l/" + std::string(name)));
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular) << name;
  }
  // What would have been the link's target is kept as the file's text.
  EXPECT_EQ(read_text(dir / "out/l/link"), "/etc/passwd");
}

TEST(ExtractZip, ReusesAnExistingOutputFolder) {
  TempDir dir;
  write_text(dir / "out/r/keep.txt", "mine");
  // The old text is longer on purpose: writing over it without cutting it off would leave its tail
  // after "new".
  write_text(dir / "out/r/same.txt", "old contents, longer than the new ones");
  write_text(dir / "r.zip", make_zip({{.name = "same.txt", .data = "new"}}));
  auto run = extract(dir, "r.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(read_text(dir / "out/r/keep.txt"), "mine");
  EXPECT_EQ(read_text(dir / "out/r/same.txt"), "new");
}

TEST(ExtractZip, EmptyArchiveMakesAnEmptyFolder) {
  TempDir dir;
  write_text(dir / "vacio.zip", make_zip({}));
  auto run = extract(dir, "vacio.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  // The folder is made even with no entry to put in it, and the run counts as a success.
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"vacio/"}));
  EXPECT_EQ(run.app.sink->transcript(), (std::vector<std::string>{"log: Descomprimiendo archivo: vacio.zip"}));
}

TEST(ExtractZip, DamagedDataLeavesNoPieceAndKeepsAnOlderFile) {
  TempDir dir;
  const std::string good(10, 'g');
  // 3 MiB and 100 bytes, so the entry takes four chunks: three full ones and one of 100 bytes.
  // Damage is therefore found only after several chunks have already been written somewhere.
  std::string big(3 * 1048576 + 100, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  // Flipping one bit of the true checksum makes the stored one wrong while the data itself stays
  // readable to the end, so the failure comes at the final comparison.
  write_text(dir / "d.zip", make_zip({{.name = "good.txt", .data = good},
                                      {.name = "big.bin", .data = big, .crc = crc32_of(big) ^ 1},
                                      {.name = "later.txt", .data = "after"}}));
  write_text(dir / "out/d/big.bin", "the version from before");
  // The total is raised above the 3145843 bytes of the three entries, which the default of 1000000
  // would not cover.
  auto run = extract(dir, "d.zip", 20000000);
  // Only the damaged entry fails, said on the spot; the archive goes on.
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(run.app.sink->logs(), (std::vector<std::string>{"Descomprimiendo archivo: d.zip",
                                                            "Error procesando d.zip: big.bin: los datos están dañados (CRC)"}));
  EXPECT_EQ(read_text(dir / "out/d/good.txt"), good);
  EXPECT_EQ(read_text(dir / "out/d/later.txt"), "after");
  // The file that was there stays whole; no temporary piece is left beside it.
  EXPECT_EQ(read_text(dir / "out/d/big.bin"), "the version from before");
  EXPECT_EQ(list_tree(dir / "out/d"), (std::vector<std::string>{"big.bin", "good.txt", "later.txt"}));
  // One event before the entry and one per chunk of at most 1 MiB.
  const auto texts = run.app.sink->progress_texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "big.bin"), 1 + 4);
  // The damaged entry counts too: 10 + 3145828 + 5 = 3145843. Its bytes were worked through even
  // though its file was not kept.
  EXPECT_EQ(run.totals.processed_bytes, good.size() + big.size() + 5);
}

TEST(ExtractZip, SmallEntriesGoThroughTheWriteBufferWhole) {
  TempDir dir;
  // Sizes around the 8 KiB buffer, stored and Deflate.
  std::vector<FixtureEntry> entries;
  // Empty, nearly empty, one byte below, exactly at and one byte above the buffer, and several
  // buffers long. The edges are where a flush could be missed or done twice.
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 70000u}) {
    std::string data(size, 'x');
    // The alphabet doesn't fit evenly into 8192 bytes: 8192 % 26 is 2, so the second buffer starts
    // with 'c', not 'a'. A buffer written twice, dropped or swapped therefore changes the contents
    // instead of blending in.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
    entries.push_back({.name = "s" + std::to_string(size), .data = data});
    entries.push_back({.name = "d" + std::to_string(size), .data = data, .method = kDeflate});
  }
  write_text(dir / "w.zip", make_zip(entries));
  auto run = extract(dir, "w.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  for (const auto& e : entries) EXPECT_EQ(read_text(dir / ("out/w/" + e.name)), e.data) << e.name;
}

TEST(ExtractZip, FailuresKeepWhatIsThere) {
  TempDir dir;
  // Not an archive: the reader's text, the empty output folder stays.
  write_text(dir / "texto.zip", "plain text");
  // The output folder is there after the failure. This listing of out must stay ahead of the later
  // cases, which add their own entries to it.
  auto not_zip = extract(dir, "texto.zip");
  ASSERT_FALSE(not_zip.result);
  EXPECT_EQ(not_zip.result.error().text, "no es un archivo ZIP o está incompleto");
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"texto/"}));

  // A file where the output folder should go: the system's error, nothing read.
  write_text(dir / "out/bloqueado", "a file");
  write_text(dir / "bloqueado.zip", make_zip({{.name = "a.txt", .data = "a"}}));
  auto blocked = extract(dir, "bloqueado.zip");
  ASSERT_FALSE(blocked.result);
  // Only the presence of a system code is checked, since its number and wording depend on the
  // platform.
  EXPECT_NE(blocked.result.error().os_code, 0);

  // An encrypted entry between good ones: only it fails, said on the spot.
  write_text(dir / "cifrado.zip", make_zip({{.name = "a.txt", .data = "a"},
                                            {.name = "b.txt", .data = "b", .flags = kFlagEncrypted},
                                            {.name = "c.txt", .data = "c"}}));
  auto encrypted = extract(dir, "cifrado.zip");
  ASSERT_TRUE(encrypted.result) << encrypted.result.error().text;
  // The last log line is the error because c.txt, which follows, is unpacked without logging
  // anything.
  EXPECT_EQ(encrypted.app.sink->logs().back(), "Error procesando cifrado.zip: b.txt: el archivo está cifrado");
  EXPECT_EQ(list_tree(dir / "out/cifrado"), (std::vector<std::string>{"a.txt", "c.txt"}));

  // A folder where an entry's file should go: the system's error for that
  // entry alone, and the folder is the user's as it was.
  write_text(dir / "out/hueco/docs/nota.txt/dentro", "kept");
  write_text(dir / "hueco.zip", make_zip({{.name = "docs/nota.txt", .data = "n"}, {.name = "docs/otra.txt", .data = "o"}}));
  auto in_the_way = extract(dir, "hueco.zip");
  ASSERT_TRUE(in_the_way.result) << in_the_way.result.error().text;
  const std::string said = in_the_way.app.sink->logs().back();
  // Only the start is compared: after the archive and entry names comes the system's own wording,
  // which varies.
  EXPECT_TRUE(said.starts_with("Error procesando hueco.zip: docs/nota.txt: ")) << said;
  EXPECT_EQ(read_text(dir / "out/hueco/docs/nota.txt/dentro"), "kept");
  EXPECT_EQ(read_text(dir / "out/hueco/docs/otra.txt"), "o");
}

TEST(ExtractZip, DecodedNamesReachTheFileSystem) {
  TempDir dir;
  const std::string euro = "\xe2\x82\xac.txt";
  // Two ways to a name: byte 0xA4 is ñ in code page 437 and must come out as UTF-8 (C3 B1), while
  // the extra field replaces the plain EURO.TXT with the euro sign.
  write_text(dir / "n.zip", make_zip({{.name = "ni\xa4o.txt", .data = "cp437"},
                                      {.name = "EURO.TXT", .data = "unicode", .extra = unicode_path_field("EURO.TXT", euro)}}));
  auto run = extract(dir, "n.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(list_tree(dir / "out/n"), (std::vector<std::string>{"ni\xc3\xb1o.txt", euro}));
}

// "." and empty parts name nothing: they are dropped from the output path on
// every system (Windows would refuse them in the long form), while the progress
// text still shows the entry's own path.
TEST(ExtractZip, DotAndEmptyPartsOfANameAreSkipped) {
  TempDir dir;
  write_text(dir / "p.zip", make_zip({{.name = "a/./c.txt", .data = "C"}, {.name = "x//y.txt", .data = "Y"}}));
  auto run = extract(dir, "p.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"p/", "p/a/", "p/a/c.txt", "p/x/", "p/x/y.txt"}));
  EXPECT_EQ(read_text(dir / "out/p/a/c.txt"), "C");
  EXPECT_EQ(read_text(dir / "out/p/x/y.txt"), "Y");
  // Slashes become backslashes one for one, so the empty part in x//y.txt shows as two
  // backslashes, written as four in the literal.
  EXPECT_EQ(run.app.sink->progress_texts(),
            (std::vector<std::string>{"a\\.\\c.txt", "a\\.\\c.txt", "x\\\\y.txt", "x\\\\y.txt"}));
}

// A ".." that stays inside is resolved in the name itself, so every system
// unpacks the same files and the entries after it are not lost.
TEST(ExtractZip, DotDotInsideTheNameIsResolvedAsText) {
  TempDir dir;
  write_text(dir / "p.zip", make_zip({{.name = "first.txt", .data = "1"},
                                      {.name = "a/c.txt", .data = "C"},
                                      {.name = "a/../d.txt", .data = "D"},
                                      {.name = "b/x/../../e.txt", .data = "E"},
                                      {.name = "later.txt", .data = "2"}}));
  auto run = extract(dir, "p.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  // b/x/../../e.txt climbs back exactly to the top and becomes e.txt. The listing has no b/, so
  // folders that a name only passes through are not created. One more ".." would leave the output
  // folder, and the name would be refused, as a/../../b.txt is in the first test.
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"p/", "p/a/", "p/a/c.txt", "p/d.txt", "p/e.txt",
                                                              "p/first.txt", "p/later.txt"}));
  EXPECT_EQ(read_text(dir / "out/p/d.txt"), "D");
  EXPECT_EQ(read_text(dir / "out/p/e.txt"), "E");
  // The progress still shows the entry's own name.
  const auto texts = run.app.sink->progress_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "a\\..\\d.txt"), texts.end());
  EXPECT_EQ(run.totals.processed_bytes, 5u);
}

constexpr std::int64_t kNs = 1'000'000'000;

// Gives whole seconds, so file systems with finer or coarser fractions compare alike. A file that
// can't be read is recorded with ADD_FAILURE, because the ASSERT macros can't be used in a
// function that returns a value; the 0 returned then matches none of the expected dates.
std::int64_t modified_s(const std::string& path) {
  auto stamp = fs::stamp_at(path);
  if (!stamp) {
    ADD_FAILURE() << path << ": " << stamp.error().text;
    return 0;
  }
  return stamp->modified_ns / kNs;
}

// The DOS fields of a date and time, and what they are as this machine's
// local time (the C library's own reading, which the DOS fields mean).
struct DosStamp {
  std::uint16_t date;
  std::uint16_t time;
  std::int64_t local_s;
};

// Callers pass even seconds: the DOS time stores them halved, while local_s keeps the second as
// given, so an odd one would differ by one after unpacking. The year must be 1980 or later, as it
// is stored as an offset from 1980.
DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets the C library decide whether summer time applied on that date; a fixed 0 would shift
  // summer dates by an hour in many zones.
  tm.tm_isdst = -1;
  // For 2021-03-04 the date is 41 << 9 | 3 << 5 | 4 = 21092, and for 13:45:58 the time is 13 << 11
  // | 45 << 5 | 29 = 28093.
  return DosStamp{static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day),
                  static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2),
                  static_cast<std::int64_t>(std::mktime(&tm))};
}

TEST(ExtractZip, FilesAndFoldersKeepTheArchivesDates) {
  TempDir dir;
  const DosStamp spring = dos_stamp(2021, 3, 4, 13, 45, 58);
  const DosStamp winter = dos_stamp(2009, 12, 24, 20, 0, 0);
  const DosStamp other = dos_stamp(2015, 6, 7, 8, 9, 10);
  write_text(dir / "t.zip",
             make_zip({
                 {.name = "dos.txt", .data = "d", .dos_time = spring.time, .dos_date = spring.date},
                 // The extended timestamp wins over the DOS fields, to the odd second.
                 {.name = "ut.txt", .data = "u", .extra = extended_timestamp_field(1600000001),
                  .dos_time = other.time, .dos_date = other.date},
                 // Only the local header has it, with the access time after it.
                 {.name = "local.txt", .data = "l", .method = kDeflate, .extra = "",
                  .local_extra = extended_timestamp_field(1300000003, 1700000000)},
                 // Folders get their dates after the files written into them.
                 {.name = "carpeta/", .extra = extended_timestamp_field(1500000000)},
                 {.name = "carpeta/sub/", .dos_time = winter.time, .dos_date = winter.date},
                 {.name = "carpeta/sub/z.txt", .data = "z", .extra = extended_timestamp_field(1400000000)},
                 {.name = "carpeta/dentro.txt", .data = "x", .extra = extended_timestamp_field(1200000000)},
             }));
  auto run = extract(dir, "t.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(modified_s(dir / "out/t/dos.txt"), spring.local_s);
  EXPECT_EQ(modified_s(dir / "out/t/ut.txt"), 1600000001);
  EXPECT_EQ(modified_s(dir / "out/t/local.txt"), 1300000003);
  EXPECT_EQ(modified_s(dir / "out/t/carpeta/sub/z.txt"), 1400000000);
  EXPECT_EQ(modified_s(dir / "out/t/carpeta/dentro.txt"), 1200000000);
  // Creating a file in a folder changes that folder's own date. In this archive both folder
  // entries come before their files, so a date set as soon as the entry is met would be lost
  // again.
  EXPECT_EQ(modified_s(dir / "out/t/carpeta/sub"), winter.local_s);
  EXPECT_EQ(modified_s(dir / "out/t/carpeta"), 1500000000);
}

TEST(ExtractZip, AnArchiveBehindOtherDataIsReadFromWhereItBegins) {
  TempDir dir;
  const std::string big(200000, 'b');
  const std::vector<FixtureEntry> entries = {
      {.name = "docs/", .extra = extended_timestamp_field(1500000000)},
      {.name = "docs/a.txt", .data = "A"},
      {.name = "docs/big.bin", .data = big, .method = kDeflate},
  };
  // The name also decides the output folder, so the two variants unpack apart and neither can pass
  // on files left by the other.
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"sfx.zip", with_prefix(make_zip(entries))},
      {"sfx64.zip", with_prefix(make_zip(entries, {.end = EndRecords::zip64}))},
  };
  for (const Case& c : cases) {
    // Makes sure that the prefix is really there; otherwise the case would quietly test an
    // ordinary archive.
    ASSERT_EQ(c.bytes.substr(0, 2), "#!");
    write_text(dir / c.name, c.bytes);
    auto measured = measure_zip(dir / c.name, OemCodePage::cp437);
    ASSERT_TRUE(measured) << c.name << ": " << measured.error().text;
    // Unpacked sizes are added up, so the Deflate entry counts its full 200000 bytes and the sum
    // is 200001.
    EXPECT_EQ(measured->bytes, 1 + big.size()) << c.name;
    EXPECT_EQ(measured->files, 2u) << c.name;  // the folder entry is none
    auto run = extract(dir, c.name);
    ASSERT_TRUE(run.result) << c.name << ": " << run.result.error().text;
    // Drops the four characters of ".zip": sfx64.zip was unpacked into out/sfx64.
    const std::string out = std::string(c.name).substr(0, std::string(c.name).size() - 4);
    EXPECT_EQ(read_text(dir / ("out/" + out + "/docs/a.txt")), "A") << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 200000 characters.
    EXPECT_TRUE(read_text(dir / ("out/" + out + "/docs/big.bin")) == big) << c.name;
    EXPECT_EQ(modified_s(dir / ("out/" + out + "/docs")), 1500000000) << c.name;
  }

  // Other data before an archive that is damaged all the same: still no archive.
  std::string damaged = with_prefix(make_zip(entries));
  // The missing byte is near the end, where a ZIP keeps its directory and end record, not in the
  // prefix or the file data. A prefix shifts positions evenly, but this gap does not, and
  // accepting the one must not hide the other.
  damaged.erase(damaged.size() - 30, 1);
  write_text(dir / "roto.zip", damaged);
  auto measured = measure_zip(dir / "roto.zip", OemCodePage::cp437);
  ASSERT_FALSE(measured);
  EXPECT_EQ(measured.error().text, "no es un archivo ZIP o está incompleto");
}

}  // namespace
}  // namespace ondaria
