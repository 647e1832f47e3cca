#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/entry_ranges.hpp"
#include "zip/measure_zip.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

const char* const kInconsistent = "el archivo ZIP está dañado (sus datos no concuerdan)";

// libzip opens the archive and every entry itself, so a refusal after that is
// the size pass's own.
testing::AssertionResult libzip_accepts(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return testing::AssertionFailure() << file.error().text;
  auto archive = ZipArchive::open(std::move(*file), OemCodePage::cp437);
  if (!archive) return testing::AssertionFailure() << "libzip refuses the archive: " << archive.error().text;
  for (std::uint64_t i = 0; i < archive->entry_count(); ++i) {
    auto entry = archive->entry(i);
    if (!entry) return testing::AssertionFailure() << "libzip refuses entry " << i << ": " << entry.error().text;
  }
  return testing::AssertionSuccess();
}

// An extra field of `total` bytes with an id nobody reads.
std::string filler_field(std::size_t total) {
  const std::size_t body = total - 4;
  std::string field{'\xfe', '\xca', static_cast<char>(body & 0xff), static_cast<char>(body >> 8)};
  return field + std::string(body, '\0');
}

struct RangeCase {
  const char* label;
  std::vector<FixtureEntry> entries;
  ZipOptions options;
  std::optional<std::uint64_t> total;  // the size pass's sum, or nothing when refused
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.label; }

class ZipRangesTable : public testing::TestWithParam<RangeCase> {};

// The same verdict for the archive behind other data: its ranges are checked
// where the archive begins, not from the file's first byte.
TEST_P(ZipRangesTable, SizePassRefusesOverlappingOrOutsideRanges) {
  TempDir dir;
  const std::string archive = make_zip(GetParam().entries, GetParam().options);
  for (const std::string& bytes : {archive, with_prefix(archive)}) {
    const std::string path = dir / "x.zip";
    write_text(path, bytes);
    const bool prefixed = bytes.size() != archive.size();
    ASSERT_TRUE(libzip_accepts(path)) << "prefixed: " << prefixed;
    auto measured = measure_zip(path, OemCodePage::cp437);
    if (GetParam().total) {
      ASSERT_TRUE(measured) << measured.error().text << ", prefixed: " << prefixed;
      EXPECT_EQ(measured->bytes, *GetParam().total);
    } else {
      ASSERT_FALSE(measured) << "prefixed: " << prefixed;
      EXPECT_EQ(measured.error().text, kInconsistent);
      EXPECT_EQ(measured.error().os_code, 0);
    }
  }
}

const std::string k100k(100000, 'k');
// Local header offsets in the cases below: 30 + name + local extra + data per entry before.
constexpr std::uint64_t kSecondAfter100k = 30 + 1 + 100000;

INSTANTIATE_TEST_SUITE_P(
    ZipRangesAccepted, ZipRangesTable,
    testing::Values(
        RangeCase{"entries_side_by_side",
                  {{.name = "docs/"},
                   {.name = "docs/a.txt", .data = std::string(1000, 'a')},
                   {.name = "d.bin", .data = std::string(70000, 'd'), .method = kDeflate},
                   {.name = "empty.txt"}},
                  {},
                  71000},
        RangeCase{"zip64_fields_and_end_records",
                  {{.name = "a.txt", .data = std::string(1000, 'a'), .zip64 = true},
                   {.name = "plain.txt", .data = "p"},
                   {.name = "d.bin", .data = std::string(70000, 'd'), .method = kDeflate, .zip64 = true}},
                  {.end = EndRecords::zip64},
                  71001},
        // The range takes the local header's lengths: a longer central extra
        // field must not push it into the next entry.
        RangeCase{"central_extra_longer_than_local",
                  {{.name = "a", .data = "aaaa", .extra = filler_field(300), .local_extra = ""},
                   {.name = "b", .data = "bbbb"}},
                  {},
                  8},
        // Data declared shorter than what lies there leaves a gap: harmless.
        RangeCase{"gap_after_short_declared_data",
                  {{.name = "a", .data = "aaaaaaaaaa", .compressed_size = 4}, {.name = "b", .data = "bb"}},
                  {},
                  12},
        RangeCase{"entries_far_apart", {{.name = "a", .data = k100k}, {.name = "b", .data = k100k}}, {}, 200000},
        // The inner archive's end record lies in the tail too; its directory
        // is not this archive's.
        RangeCase{"stored_archive_as_last_entry",
                  {{.name = "a.txt", .data = "aaa"},
                   {.name = "inner.zip", .data = make_zip({{.name = "x", .data = "xx"}, {.name = "y", .data = "y"}})}},
                  {},
                  3 + make_zip({{.name = "x", .data = "xx"}, {.name = "y", .data = "y"}}).size()}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    ZipRangesRefused, ZipRangesTable,
    testing::Values(
        RangeCase{"two_entries_one_local_header",
                  {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .local_offset = 0}},
                  {},
                  {}},
        RangeCase{"three_names_for_one_deflate_stream",
                  {{.name = "a", .data = std::string(70000, 'z'), .method = kDeflate},
                   {.name = "b", .data = std::string(70000, 'z'), .method = kDeflate, .local_offset = 0},
                   {.name = "c", .data = std::string(70000, 'z'), .method = kDeflate, .local_offset = 0}},
                  {},
                  {}},
        // One byte of the first entry's data declared into the next header.
        RangeCase{"data_runs_one_byte_into_next",
                  {{.name = "a", .data = "aaaaaaaaaa", .compressed_size = 11}, {.name = "b", .data = "bb"}},
                  {},
                  {}},
        // Counted with the central header's (empty) extra field this range
        // would end before the next entry; with the local one's 100 bytes it does not.
        RangeCase{"local_extra_longer_than_central",
                  {{.name = "a", .data = "aaaaaaaaaa", .compressed_size = 60, .local_extra = filler_field(100)},
                   {.name = "b", .data = "bb"}},
                  {},
                  {}},
        RangeCase{"data_runs_into_next_far_away",
                  {{.name = "a", .data = k100k, .compressed_size = 100001}, {.name = "b", .data = k100k}},
                  {},
                  {}},
        RangeCase{"shares_a_header_far_away",
                  {{.name = "a", .data = k100k},
                   {.name = "b", .data = k100k},
                   {.name = "c", .data = "c", .local_offset = kSecondAfter100k}},
                  {},
                  {}},
        RangeCase{"local_header_past_the_end",
                  {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .local_offset = 0x7fffffff}},
                  {},
                  {}},
        RangeCase{"zip64_local_header_past_4_gib",
                  {{.name = "a", .data = "aaaa"},
                   {.name = "b", .data = "bbbb", .local_offset = std::uint64_t{1} << 40, .zip64 = true}},
                  {},
                  {}},
        RangeCase{"data_ends_past_the_end",
                  {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .compressed_size = 1 << 30}},
                  {},
                  {}},
        // Inside the file and apart from the rest, but no local header there
        // (zeros: read as one, it would have no name, no extra field).
        RangeCase{"offset_names_no_local_header",
                  {{.name = "a", .data = std::string(100, '\0'), .compressed_size = 10},
                   {.name = "b", .data = "bb", .local_offset = 30 + 1 + 50}},
                  {},
                  {}},
        RangeCase{"zip64_entries_sharing_a_header",
                  {{.name = "a", .data = "aaaa", .zip64 = true},
                   {.name = "b", .data = "bbbb", .local_offset = 0, .zip64 = true}},
                  {.end = EndRecords::zip64},
                  {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The archive of the incident in small: one stream named three times. The job
// ends in the size pass, before its destination exists.
TEST(ZipRanges, OverlappingArchiveEndsTheJobBeforeAnythingIsWritten) {
  TempDir t;
  const std::string data(70000, 'z');
  write_text(t / "bien.txt", "some bytes");
  write_text(t / "bomba.zip", make_zip({{.name = "a", .data = data, .method = kDeflate},
                                        {.name = "b", .data = data, .method = kDeflate, .local_offset = 0},
                                        {.name = "c", .data = data, .method = kDeflate, .local_offset = 0}}));
  auto job = testing_support::run_job("extract", {t / "bien.txt", t / "bomba.zip"}, t / "dest");
  EXPECT_EQ(job.sink->transcript(),
            (std::vector<std::string>{"log: Calculando tamano total...", "progress: Calculando tamano total...",
                                      "log: Error: no se pudo leer " + (t / "bomba.zip"),
                                      std::string("log: Error fatal: bomba.zip: ") + kInconsistent, "finished: false"}));
  EXPECT_FALSE(std::filesystem::exists(t / "dest"));
}

// More entries than a classic end record counts, with and without ZIP64 end
// records: libzip also reads a classic count that kept its low 16 bits.
TEST(ZipRanges, ManyEntriesAreCheckedWhicheverEndRecordsCountThem) {
  struct Case {
    EndRecords end;
    bool shared;
  };
  TempDir dir;
  for (const Case c : {Case{EndRecords::automatic, false}, Case{EndRecords::classic_only, false},
                       Case{EndRecords::automatic, true}, Case{EndRecords::classic_only, true}}) {
    SCOPED_TRACE(std::string(c.end == EndRecords::automatic ? "zip64" : "classic") + (c.shared ? " shared" : ""));
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 70000; ++i) entries.push_back({.name = "f" + std::to_string(i), .data = "xy"});
    if (c.shared) entries[50000].local_offset = 0;  // the first entry's header, named again
    write_text(dir / "many.zip", make_zip(entries, {.end = c.end}));
    ASSERT_TRUE(libzip_accepts(dir / "many.zip"));
    auto measured = measure_zip(dir / "many.zip", OemCodePage::cp437);
    if (c.shared) {
      ASSERT_FALSE(measured);
      EXPECT_EQ(measured.error().text, kInconsistent);
    } else {
      ASSERT_TRUE(measured) << measured.error().text;
      EXPECT_EQ(measured->bytes, 140000u);
    }
  }
}

// The last range may take every byte up to the end of the file, not one more.
TEST(ZipRanges, RangesMayReachTheLastByteOfTheFile) {
  TempDir dir;
  std::vector<FixtureEntry> entries{{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb"}};
  const std::uint64_t file_size = make_zip(entries).size();
  const std::uint64_t second_data = (30 + 1 + 4) + 30 + 1;
  for (const std::uint64_t beyond : {0, 1}) {
    SCOPED_TRACE(beyond);
    entries[1].compressed_size = file_size - second_data + beyond;
    const std::string bytes = make_zip(entries);
    ASSERT_EQ(bytes.size(), file_size);
    write_text(dir / "x.zip", bytes);
    ASSERT_TRUE(libzip_accepts(dir / "x.zip"));
    auto measured = measure_zip(dir / "x.zip", OemCodePage::cp437);
    if (beyond == 0) {
      ASSERT_TRUE(measured) << measured.error().text;
      EXPECT_EQ(measured->bytes, 8u);
    } else {
      ASSERT_FALSE(measured);
      EXPECT_EQ(measured.error().text, kInconsistent);
    }
  }
}

// An archive can hold two end records whose directories share the local
// headers; which one a reader takes differs between readers. Every directory
// that agrees with libzip's entries (same count, same sizes) must pass,
// whichever end record it hangs from; one that disagrees is not what libzip reads.
TEST(ZipRanges, EveryDirectoryInTheTailIsChecked) {
  const std::vector<FixtureEntry> sound{{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb"},
                                        {.name = "c", .data = "cccc"}};
  std::vector<FixtureEntry> overlapping = sound;
  overlapping[2].local_offset = 0;
  std::vector<FixtureEntry> fewer = sound;
  fewer[1].local_offset = 0;
  fewer[2].in_directory = false;
  const std::string good = make_zip(sound);
  const std::string bad = make_zip(overlapping);
  const std::string unrelated = make_zip(fewer);

  struct Case {
    const char* label;
    std::string bytes;
    bool refused;
  };
  const std::vector<Case> cases{{"sound_twice", two_directories(good, good), false},
                                {"overlap_in_the_comment", two_directories(good, bad), true},
                                {"overlap_first", two_directories(bad, good), true},
                                {"unrelated_overlap_in_the_comment", two_directories(good, unrelated), false}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.bytes.empty());
    write_text(dir / "x.zip", c.bytes);
    ASSERT_TRUE(libzip_accepts(dir / "x.zip"));
    auto measured = measure_zip(dir / "x.zip", OemCodePage::cp437);
    if (c.refused) {
      ASSERT_FALSE(measured);
      EXPECT_EQ(measured.error().text, kInconsistent);
    } else {
      ASSERT_TRUE(measured) << measured.error().text;
      EXPECT_EQ(measured->bytes, 12u);
    }
  }
}

// When no directory in the tail reads as libzip read the archive, the check
// cannot know where libzip's entries lie: refused as well.
TEST(ZipRanges, SomeDirectoryMustAgreeWithLibzipsReading) {
  TempDir dir;
  write_text(dir / "x.zip", make_zip({{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbbb"}}));
  struct Case {
    std::vector<std::uint64_t> sizes;
    bool agrees;
  };
  for (const Case& c : {Case{{4, 5}, true}, Case{{4, 4}, false}, Case{{5, 4}, false}, Case{{4}, false},
                        Case{{4, 5, 0}, false}, Case{{}, false}}) {
    SCOPED_TRACE(testing::PrintToString(c.sizes));
    auto file = fs::open_for_reading(dir / "x.zip");
    ASSERT_TRUE(file);
    auto checked = check_entry_ranges(*file, c.sizes);
    if (c.agrees) {
      EXPECT_TRUE(checked) << checked.error().text;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().text, kInconsistent);
    }
  }
}

// Random layouts: central headers name their own local header, another
// entry's, or an offset where no header fits in the file, with declared data
// sometimes longer or shorter than what is there. The expectation comes from
// the layout itself: refused exactly when two ranges share a byte or one does
// not lie inside the file.
TEST(ZipRanges, RandomLayoutsAreRefusedExactlyWhenRangesMeetOrLeaveTheFile) {
  TempDir dir;
  const std::string path = dir / "layout.zip";
  std::mt19937_64 random(0x0dda12a);
  auto below = [&](std::uint64_t n) { return random() % n; };
  int refused = 0;
  int accepted = 0;
  for (int layout = 0; layout < 300; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    const std::size_t count = 1 + below(8);
    std::vector<FixtureEntry> entries(count);
    std::vector<std::uint64_t> header_at(count);   // where each local header is written
    std::vector<std::uint64_t> header_size(count); // 30 + local name + local extra
    std::uint64_t written = 0;
    std::uint64_t declared_total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      FixtureEntry& e = entries[i];
      for (std::uint64_t n = 1 + below(12); n > 0; --n) e.name.push_back(static_cast<char>('a' + below(26)));
      e.local_extra = below(3) == 0 ? filler_field(4 + below(60)) : "";
      e.zip64 = below(5) == 0;
      e.data = std::string(below(5) == 0 ? 60000 + below(80000) : below(100), static_cast<char>('A' + i));
      if (below(6) == 0) e.compressed_size = (e.data.size() + below(40)) - std::min<std::uint64_t>(e.data.size(), 20);
      header_at[i] = written;
      header_size[i] = 30 + e.name.size() + e.local_extra->size() + (e.zip64 ? 20 : 0);
      written += header_size[i] + e.data.size();
      declared_total += e.data.size();
    }

    // Which header each central entry names; nothing: an offset where none fits.
    std::vector<std::optional<std::size_t>> names(count);
    std::vector<bool> near_end(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      switch (below(20)) {
        case 0:
        case 1: names[i] = below(count); entries[i].local_offset = header_at[*names[i]]; break;
        case 2: entries[i].local_offset = written + 1000000 + below(1000); break;
        case 3: near_end[i] = true; entries[i].local_offset = 0; break;  // placed once the size is known
        default: names[i] = i;
      }
    }
    const ZipOptions options{.end = below(4) == 0 ? EndRecords::zip64 : EndRecords::automatic};
    const std::uint64_t file_size = make_zip(entries, options).size();
    for (std::size_t i = 0; i < count; ++i) {
      if (near_end[i]) entries[i].local_offset = file_size - 29 + below(40);  // a header never fits
    }
    const std::string bytes = make_zip(entries, options);
    ASSERT_EQ(bytes.size(), file_size);

    struct Range {
      std::uint64_t start, end;
    };
    std::vector<Range> ranges;
    bool outside = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!names[i]) {
        ASSERT_GT(*entries[i].local_offset + 30, file_size);
        outside = true;
        continue;
      }
      const std::uint64_t start = header_at[*names[i]];
      const std::uint64_t end = start + header_size[*names[i]] +
                                entries[i].compressed_size.value_or(entries[i].data.size());
      outside = outside || end > file_size;
      ranges.push_back({start, end});
    }
    bool overlap = false;
    for (std::size_t a = 0; a < ranges.size(); ++a) {
      for (std::size_t b = a + 1; b < ranges.size(); ++b) {
        overlap = overlap || (ranges[a].start < ranges[b].end && ranges[b].start < ranges[a].end);
      }
    }

    write_text(path, bytes);
    ASSERT_TRUE(libzip_accepts(path));
    auto measured = measure_zip(path, OemCodePage::cp437);
    if (outside || overlap) {
      ++refused;
      ASSERT_FALSE(measured) << "outside " << outside << ", overlap " << overlap;
      EXPECT_EQ(measured.error().text, kInconsistent);
    } else {
      ++accepted;
      ASSERT_TRUE(measured) << measured.error().text;
      EXPECT_EQ(measured->bytes, declared_total);
    }
  }
  // The generator must make plenty of both kinds for the comparison to mean anything.
  EXPECT_GT(refused, 60);
  EXPECT_GT(accepted, 60);
}

}  // namespace
}  // namespace ondaria
