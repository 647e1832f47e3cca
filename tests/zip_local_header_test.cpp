// Entry data read by position from the local header's place: the header's
// rule on bytes alone, and the reader on headers a hostile or odd archive
// holds. Whatever the local header claims, a read never leaves the archive,
// and an entry whose header does not hold up reads (or fails) as libzip
// reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/local_header.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

std::vector<std::byte> bytes_of(const std::string& text) {
  std::vector<std::byte> out(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::byte>(text[i]);
  return out;
}

// A local header's fixed part with these name and extra lengths.
std::string header_with(std::uint16_t name, std::uint16_t extra, const char* signature = "PK\x03\x04") {
  std::string h(signature, 4);
  h += std::string(22, '\0');
  h += {static_cast<char>(name & 0xff), static_cast<char>(name >> 8), static_cast<char>(extra & 0xff),
        static_cast<char>(extra >> 8)};
  return h;
}

TEST(LocalHeader, ReadsTheLengthsOfAHeaderWithItsSignatureOnly) {
  const auto good = bytes_of(header_with(5, 300));
  const auto header = read_local_header(good);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->length, 30u + 5 + 300);
  EXPECT_EQ(header->name_length, 5u);
  EXPECT_EQ(header->extra_length, 300u);
  EXPECT_FALSE(read_local_header(bytes_of(header_with(5, 300, "PK\x01\x02"))));  // a central header
  EXPECT_FALSE(read_local_header(std::span(good).first(29)));
}

TEST(LocalHeader, DataOutsideTheArchiveHasNoPlace) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const LocalHeader header{.length = 40, .name_length = 10, .extra_length = 0};
  const struct {
    const char* label;
    std::uint64_t local_offset;
    std::uint64_t compressed_size;
    std::uint64_t archive_size;
    std::optional<std::uint64_t> data;
  } cases[] = {
      {"ends at the archive's end", 100, 60, 200, 140},
      {"one byte past it", 100, 61, 200, std::nullopt},
      {"no data at the end", 160, 0, 200, 200},
      {"the header itself past it", 170, 0, 200, std::nullopt},
      {"the offset past it", 201, 0, 200, std::nullopt},
      {"a size that would wrap", 100, kMax - 100, 200, std::nullopt},
      {"an offset that would wrap", kMax - 10, 0, kMax, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entry_data_offset(c.local_offset, header, c.compressed_size, c.archive_size), c.data) << c.label;
}

TEST(LocalHeader, ExtraFieldsAreGivenOnlyWhenAllWereRead) {
  const std::string whole = header_with(3, 4) + "abc" + "wxyz" + "data";
  const auto bytes = bytes_of(whole);
  const auto header = read_local_header(bytes);
  ASSERT_TRUE(header);
  const auto extra = local_extra_fields(bytes, *header);
  ASSERT_TRUE(extra);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra->data()), extra->size()), "wxyz");
  EXPECT_FALSE(local_extra_fields(std::span(bytes).first(36), *header));
}

// An extra field of `total` bytes with an id nobody reads.
std::string filler_field(std::size_t total) {
  const std::size_t body = total - 4;
  std::string field{'\xfe', '\xca', static_cast<char>(body & 0xff), static_cast<char>(body >> 8)};
  return field + std::string(body, '\0');
}

Result<ZipArchive> open_archive(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file), OemCodePage::cp437);
}

// The entry's data read in large pieces, or "error: " and the reader's text.
std::string outcome(ZipArchive& archive, std::uint64_t index) {
  auto data = archive.open_data(index);
  if (!data) return "error: " + data.error().text;
  std::string out;
  std::vector<std::byte> piece(200000);
  for (;;) {
    auto got = data->read(piece);
    if (!got) return "error: " + got.error().text;
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

struct OddHeaderCase {
  const char* label;
  std::vector<FixtureEntry> entries;
  std::uint64_t index;  // the entry read
  std::string expected;  // its data, or its failure
  bool prefixed = false;  // behind other data, as a self-extractor
};

void PrintTo(const OddHeaderCase& c, std::ostream* out) { *out << c.label; }

class ZipOddLocalHeaders : public testing::TestWithParam<OddHeaderCase> {};

TEST_P(ZipOddLocalHeaders, ReadWhatLibzipReadsAndNothingOutsideTheArchive) {
  const OddHeaderCase& c = GetParam();
  TempDir dir;
  const std::string zip = make_zip(c.entries);
  write_text(dir / "odd.zip", c.prefixed ? with_prefix(zip) : zip);
  auto archive = open_archive(dir / "odd.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  EXPECT_EQ(outcome(*archive, c.index), c.expected);
}

const std::string k200k = [] {
  std::string s;
  for (int i = 0; i < 200000; ++i) s.push_back(static_cast<char>(i * 13 + i / 7));
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, ZipOddLocalHeaders,
    testing::Values(
        // The local copies' lengths decide where the data starts.
        OddHeaderCase{"local_extra_longer_than_central",
                      {{.name = "a", .data = "0123456789", .local_extra = filler_field(100)}}, 0, "0123456789"},
        OddHeaderCase{"local_extra_beyond_the_first_read",
                      {{.name = "a", .data = k200k, .method = kDeflate, .local_extra = filler_field(5000)}}, 0, k200k},
        OddHeaderCase{"stored_beyond_the_first_read",
                      {{.name = "a", .data = "x"}, {.name = "b", .data = k200k}}, 1, k200k},
        OddHeaderCase{"zip64_sizes_and_offset",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = k200k, .method = kDeflate, .zip64 = true}},
                      1, k200k},
        OddHeaderCase{"behind_other_data",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = k200k, .method = kDeflate}}, 1, k200k,
                      true},
        // Another entry's header: its data read, and refused by its CRC-32.
        OddHeaderCase{"header_of_another_entry",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .local_offset = 0}}, 1,
                      "error: b: los datos están dañados (CRC)"},
        // Left to libzip, whose failures these are.
        OddHeaderCase{"offset_past_the_end",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .local_offset = 0x7fffffff}}, 1,
                      "error: b: argumento no válido"},
        OddHeaderCase{"data_past_the_end",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "bbbb", .compressed_size = 1 << 30}}, 1,
                      "error: b: los datos no tienen el tamaño declarado"},
        // Inside a's data: no signature, and lengths read from data bytes.
        OddHeaderCase{"no_header_at_the_offset",
                      {{.name = "a", .data = std::string(100, '\0')}, {.name = "b", .data = "bb", .local_offset = 40}},
                      1, "error: b: los datos están dañados (CRC)"},
        OddHeaderCase{"no_data_whatever_the_offset",
                      {{.name = "a", .data = "aaaa"}, {.name = "b", .data = "", .local_offset = 0x7fffffff}}, 1, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The time read with the data is the one the archive gives for the entry:
// the central extended timestamp, else the local one (wherever it lies in the
// local extra fields), else the DOS date and time.
TEST(ZipLocalHeaderTimes, TheDataCarriesTheEntrysTime) {
  TempDir dir;
  write_text(dir / "t.zip",
             make_zip({
                 {.name = "central", .data = "a", .extra = extended_timestamp_field(1'300'000'001)},
                 {.name = "local", .data = "b", .local_extra = extended_timestamp_field(1'300'000'002, 1'700'000'000)},
                 {.name = "far", .data = "c", .method = kDeflate,
                  .local_extra = filler_field(3000) + extended_timestamp_field(1'300'000'003)},
                 {.name = "dos", .data = "d", .dos_time = 10 << 11 | 30 << 5, .dos_date = 40 << 9 | 6 << 5 | 15},
             }));
  auto archive = open_archive(dir / "t.zip");
  ASSERT_TRUE(archive) << archive.error().text;
  const std::optional<std::int64_t> seconds[] = {1'300'000'001, 1'300'000'002, 1'300'000'003, std::nullopt};
  for (std::uint64_t i = 0; i < 4; ++i) {
    auto data = archive->open_data(i);
    ASSERT_TRUE(data) << data.error().text;
    EXPECT_EQ(data->modified_ns(), archive->modified_ns(i)) << i;
    if (seconds[i]) EXPECT_EQ(data->modified_ns(), *seconds[i] * 1'000'000'000) << i;
  }
  EXPECT_TRUE(archive->modified_ns(3).has_value());
}

}  // namespace
}  // namespace ondaria
