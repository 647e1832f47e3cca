#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "ops/extract_zip.hpp"
#include "support/extract_alone.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

struct Extraction {
  RecordingApp app;
  ProgressTotals totals;
  Status result;
};

// Extracts dir/name into dir/out/<name>, the way the runner hands an archive over.
Extraction extract(const TempDir& dir, const std::string& name, std::uint64_t total_bytes = 1000000) {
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

  EXPECT_EQ(list_tree(dir / "out"),
            (std::vector<std::string>{"Fotos/", "Fotos/deep/", "Fotos/deep/sub/", "Fotos/deep/sub/a.txt",
                                      "Fotos/docs/", "Fotos/docs/b.txt", "Fotos/dup.txt", "Fotos/empty/"}));
  EXPECT_EQ(read_text(dir / "out/Fotos/docs/b.txt"), "B");
  EXPECT_EQ(read_text(dir / "out/Fotos/dup.txt"), "second");
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/escape.txt"));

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
  EXPECT_EQ(run.totals.processed_bytes, 1u + 1 + 5 + 6);
}

TEST(ExtractZip, WritesLinksAndOddAttributesAsRegularFiles) {
  TempDir dir;
  constexpr std::uint32_t kUnixSymlink = 0120777u << 16;
  write_text(dir / "l.zip", make_zip({{.name = "link", .data = "/etc/passwd", .external_attributes = kUnixSymlink,
                                       .made_by = 0x031e},
                                      {.name = "fifo", .data = "p", .external_attributes = 0010644u << 16,
                                       .made_by = 0x031e}}));
  auto run = extract(dir, "l.zip");
  ASSERT_TRUE(run.result) << run.result.error().text;
  for (const char* name : {"link", "fifo"}) {
    const auto status = std::filesystem::symlink_status(dir / ("out/l/" + std::string(name)));
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular) << name;
  }
  EXPECT_EQ(read_text(dir / "out/l/link"), "/etc/passwd");
}

TEST(ExtractZip, ReusesAnExistingOutputFolder) {
  TempDir dir;
  write_text(dir / "out/r/keep.txt", "mine");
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
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"vacio/"}));
  EXPECT_EQ(run.app.sink->transcript(), (std::vector<std::string>{"log: Descomprimiendo archivo: vacio.zip"}));
}

TEST(ExtractZip, DamagedDataLeavesNoPieceAndKeepsAnOlderFile) {
  TempDir dir;
  const std::string good(10, 'g');
  std::string big(3 * 1048576 + 100, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  write_text(dir / "d.zip", make_zip({{.name = "good.txt", .data = good},
                                      {.name = "big.bin", .data = big, .crc = crc32_of(big) ^ 1},
                                      {.name = "later.txt", .data = "never"}}));
  write_text(dir / "out/d/big.bin", "the version from before");
  auto run = extract(dir, "d.zip", 20000000);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().text, "CRC error");
  EXPECT_EQ(read_text(dir / "out/d/good.txt"), good);
  // The file that was there stays whole; no temporary piece is left beside it.
  EXPECT_EQ(read_text(dir / "out/d/big.bin"), "the version from before");
  EXPECT_EQ(list_tree(dir / "out/d"), (std::vector<std::string>{"big.bin", "good.txt"}));
  // One event before the entry and one per chunk of at most 1 MiB.
  const auto texts = run.app.sink->progress_texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "big.bin"), 1 + 4);
  EXPECT_EQ(run.totals.processed_bytes, good.size() + big.size());
}

TEST(ExtractZip, SmallEntriesGoThroughTheWriteBufferWhole) {
  TempDir dir;
  // Sizes around the 8 KiB buffer, stored and Deflate.
  std::vector<FixtureEntry> entries;
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 70000u}) {
    std::string data(size, 'x');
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
  auto not_zip = extract(dir, "texto.zip");
  ASSERT_FALSE(not_zip.result);
  EXPECT_EQ(not_zip.result.error().text, "Not a zip archive");
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"texto/"}));

  // A file where the output folder should go: the system's error, nothing read.
  write_text(dir / "out/bloqueado", "a file");
  write_text(dir / "bloqueado.zip", make_zip({{.name = "a.txt", .data = "a"}}));
  auto blocked = extract(dir, "bloqueado.zip");
  ASSERT_FALSE(blocked.result);
  EXPECT_NE(blocked.result.error().os_code, 0);

  // An encrypted entry after a good one: the good one stays.
  write_text(dir / "cifrado.zip", make_zip({{.name = "a.txt", .data = "a"},
                                            {.name = "b.txt", .data = "b", .flags = kFlagEncrypted}}));
  auto encrypted = extract(dir, "cifrado.zip");
  ASSERT_FALSE(encrypted.result);
  EXPECT_EQ(encrypted.result.error().text, "Encryption method not supported");
  EXPECT_EQ(list_tree(dir / "out/cifrado"), (std::vector<std::string>{"a.txt"}));
}

TEST(ExtractZip, DecodedNamesReachTheFileSystem) {
  TempDir dir;
  const std::string euro = "\xe2\x82\xac.txt";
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
  EXPECT_EQ(list_tree(dir / "out"), (std::vector<std::string>{"p/", "p/a/", "p/a/c.txt", "p/d.txt", "p/e.txt",
                                                              "p/first.txt", "p/later.txt"}));
  EXPECT_EQ(read_text(dir / "out/p/d.txt"), "D");
  EXPECT_EQ(read_text(dir / "out/p/e.txt"), "E");
  // The progress still shows the entry's own name.
  const auto texts = run.app.sink->progress_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "a\\..\\d.txt"), texts.end());
  EXPECT_EQ(run.totals.processed_bytes, 5u);
}

}  // namespace
}  // namespace ondaria
