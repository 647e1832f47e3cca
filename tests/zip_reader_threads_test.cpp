// One archive read by several threads at once, as extraction's workers read
// it: entries opened, read and closed on different threads while another
// thread lists the entries. Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "support/deflated_text.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using namespace testing_zip;

Result<ZipArchive> open_archive(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  return ZipArchive::open(std::move(*file), OemCodePage::cp437);
}

// Small pieces, so that reads of different entries interleave finely.
constexpr std::size_t kPiece = 4096;

// What is left of an entry's data; the reader's text on failure.
Result<std::string> read_rest(ZipEntryData& data) {
  std::string out;
  std::vector<std::byte> piece(kPiece);
  for (;;) {
    auto got = data.read(piece);
    if (!got) return fail(got.error());
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

std::string one_piece(ZipEntryData& data, std::string& failure) {
  std::vector<std::byte> piece(kPiece);
  auto got = data.read(piece);
  if (!got) {
    failure = got.error().text;
    return {};
  }
  return std::string(reinterpret_cast<const char*>(piece.data()), *got);
}

// Every kind of entry a worker meets: stored and Deflate, small, and larger
// than one read of compressed (128 KiB) or stored bytes; each its own content.
// Entry i was last changed at second 1'000'000 + i.
struct Archive {
  std::vector<FixtureEntry> entries;
  std::vector<std::string> contents;
};

Archive mixed_archive(std::size_t count) {
  Archive archive;
  for (std::size_t i = 0; i < count; ++i) {
    const bool large = i % 4 >= 2;
    std::string data = document_like(large ? 500000 : 3000 + i * 10, static_cast<std::uint32_t>(i + 1));
    std::string name = std::to_string(i);
    name.insert(0, 1, 'f').append(".bin");
    FixtureEntry entry{.name = std::move(name), .data = data,
                       .extra = extended_timestamp_field(static_cast<std::uint32_t>(1'000'000 + i))};
    if (i % 2 == 1) {
      entry.method = kDeflate;
      entry.payload = raw_deflate(data, 6);
    }
    archive.entries.push_back(std::move(entry));
    archive.contents.push_back(std::move(data));
  }
  return archive;
}

TEST(ZipReaderThreads, WorkersReadDifferentEntriesWhileTheWalkLists) {
  TempDir dir;
  constexpr std::size_t kEntries = 24;
  constexpr std::size_t kWorkers = 4;
  const Archive made = mixed_archive(kEntries);
  ASSERT_GT(made.entries[3].payload->size(), 131072u);  // a large Deflate entry takes several reads
  write_text(dir / "m.zip", make_zip(made.entries));
  auto archive = open_archive(dir / "m.zip");
  ASSERT_TRUE(archive) << archive.error().text;

  // Worker w reads the entries i with i % kWorkers == w, two open at a time and
  // read in turn, so that eight entries are open at once across the workers.
  std::vector<std::optional<Result<std::string>>> got(kEntries);
  testing_support::Latch all_started(kWorkers + 1);
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      all_started.arrive_and_wait();
      for (std::size_t first = w; first < kEntries; first += 2 * kWorkers) {
        const std::size_t second = first + kWorkers;
        auto a = archive->open_data(first);
        auto b = archive->open_data(second);
        if (!a || !b) {
          got[first] = a ? Result<std::string>("") : fail(a.error());
          got[second] = b ? Result<std::string>("") : fail(b.error());
          continue;
        }
        std::string out_a, out_b, failure;
        bool a_done = false, b_done = false;
        while (failure.empty() && (!a_done || !b_done)) {
          for (auto [data, out, done] : {std::tie(*a, out_a, a_done), std::tie(*b, out_b, b_done)}) {
            if (done || !failure.empty()) continue;
            const std::string piece = one_piece(data, failure);
            out += piece;
            done = failure.empty() && piece.empty();
          }
        }
        if (!failure.empty()) {
          got[first] = fail(plain_error(failure));
          got[second] = fail(plain_error(failure));
          continue;
        }
        got[first] = std::move(out_a);
        got[second] = std::move(out_b);
      }
    });
  }
  // The walk: every entry's name and time, over and over while the workers read.
  std::vector<std::string> walk_failures;
  all_started.arrive_and_wait();
  for (int round = 0; round < 20; ++round) {
    if (archive->entry_count() != kEntries) walk_failures.push_back("count");
    for (std::uint64_t i = 0; i < kEntries; ++i) {
      auto entry = archive->entry(i);
      if (!entry || entry->name != made.entries[i].name) walk_failures.push_back("name of " + std::to_string(i));
      const auto modified = archive->modified_ns(i);
      if (modified != std::optional<std::int64_t>((1'000'000 + static_cast<std::int64_t>(i)) * 1'000'000'000)) {
        walk_failures.push_back("time of " + std::to_string(i));
      }
    }
  }
  for (auto& worker : workers) worker.join();

  EXPECT_TRUE(walk_failures.empty()) << walk_failures.front();
  for (std::size_t i = 0; i < kEntries; ++i) {
    ASSERT_TRUE(got[i].has_value()) << i;
    ASSERT_TRUE(*got[i]) << i << ": " << got[i]->error().text;
    EXPECT_TRUE(**got[i] == made.contents[i]) << "entry " << i << " read " << (*got[i])->size() << " bytes";
  }
}

struct DamagedCase {
  const char* label;
  FixtureEntry entry;
  const char* text;
};

class ZipReaderThreadsDamage : public testing::TestWithParam<DamagedCase> {};

// The damaged entry is read to its failure while the good ones are open and
// half read (the latches order it so); they then read to their end.
TEST_P(ZipReaderThreadsDamage, ADamagedEntryFailsAloneWhileOthersRead) {
  TempDir dir;
  Archive made = mixed_archive(4);
  made.entries.push_back(GetParam().entry);
  write_text(dir / "d.zip", make_zip(made.entries));
  auto archive = open_archive(dir / "d.zip");
  ASSERT_TRUE(archive) << archive.error().text;

  constexpr std::size_t kGood = 4;
  testing_support::Latch good_ones_half_read(kGood);
  testing_support::Latch damage_met(1);
  std::vector<std::string> got(kGood), failures(kGood);
  std::optional<Result<std::string>> damaged;
  // Opened here, each handed to the thread that reads and closes it.
  std::vector<ZipEntryData> opened;
  for (std::size_t i = 0; i < kGood; ++i) {
    auto data = archive->open_data(i);
    ASSERT_TRUE(data) << data.error().text;
    opened.push_back(std::move(*data));
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kGood; ++i) {
    threads.emplace_back([&, i, data = std::move(opened[i])]() mutable {
      got[i] = one_piece(data, failures[i]);
      good_ones_half_read.count_down();
      damage_met.wait();
      if (!failures[i].empty()) return;
      auto rest = read_rest(data);
      if (rest) got[i] += *rest;
      else failures[i] = rest.error().text;
    });
  }
  threads.emplace_back([&] {
    good_ones_half_read.wait();
    auto data = archive->open_data(kGood);
    damaged = data ? read_rest(*data) : Result<std::string>(fail(data.error()));
    damage_met.count_down();
  });
  for (auto& thread : threads) thread.join();

  ASSERT_TRUE(damaged.has_value());
  ASSERT_FALSE(*damaged) << GetParam().label;
  EXPECT_EQ(damaged->error().text, GetParam().text);
  for (std::size_t i = 0; i < kGood; ++i) {
    EXPECT_EQ(failures[i], "") << i;
    EXPECT_TRUE(got[i] == made.contents[i]) << "entry " << i << " read " << got[i].size() << " bytes";
  }
}

const std::string kLarge = document_like(400000, 99);
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderThreadsDamage,
    testing::Values(
        DamagedCase{"deflate_wrong_crc",
                    {.name = "mal", .data = kLarge, .method = kDeflate, .crc = 7, .payload = raw_deflate(kLarge, 6)},
                    "mal: los datos están dañados (CRC)"},
        DamagedCase{"stored_wrong_crc", {.name = "mal", .data = kLarge, .crc = 7}, "mal: los datos están dañados (CRC)"},
        // Reserved block type 3: not Deflate data at all.
        DamagedCase{"deflate_garbage",
                    {.name = "mal", .data = kLarge, .method = kDeflate, .payload = std::string("\x07\xff\xff\xff", 4)},
                    "mal: los datos comprimidos están dañados"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReaderThreads, OpenDataReadsOnAcrossMovesOfItsArchive) {
  TempDir dir;
  const Archive made = mixed_archive(4);
  write_text(dir / "m.zip", make_zip(made.entries));
  write_text(dir / "other.zip", make_zip({{.name = "otro", .data = "x"}}));
  // Declared first, so that it outlives the data below, as it must.
  auto other = open_archive(dir / "other.zip");
  ASSERT_TRUE(other) << other.error().text;
  auto opened = open_archive(dir / "m.zip");
  ASSERT_TRUE(opened) << opened.error().text;
  auto deflated = opened->open_data(3);
  auto stored = opened->open_data(2);
  ASSERT_TRUE(deflated && stored);
  std::string failure;
  std::string got_deflated = one_piece(*deflated, failure);
  std::string got_stored = one_piece(*stored, failure);
  ASSERT_EQ(failure, "");

  ZipArchive moved(std::move(*opened));
  *other = std::move(moved);  // the archive it held goes; this one's data stays open

  auto rest_deflated = read_rest(*deflated);
  auto rest_stored = read_rest(*stored);
  ASSERT_TRUE(rest_deflated && rest_stored);
  EXPECT_TRUE(got_deflated + *rest_deflated == made.contents[3]);
  EXPECT_TRUE(got_stored + *rest_stored == made.contents[2]);
  // A closed entry's scratch serves the next one.
  { const ZipEntryData closed = std::move(*deflated); }
  auto again = other->open_data(1);
  ASSERT_TRUE(again) << again.error().text;
  auto all = read_rest(*again);
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_TRUE(*all == made.contents[1]);
}

}  // namespace
}  // namespace ondaria
