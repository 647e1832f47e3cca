// on_existing "changed": a target with its source's size and modification
// time is kept, any other replaced; times as coarser volumes keep them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/unchanged_target.hpp"
#include "platform/target_tree.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(UnchangedTarget, SizeAndTimeDecide) {
  const std::int64_t t = 1'700'000'000 * kSecond + 123'456'789;
  struct Case {
    const char* name;
    std::uint64_t source_size, target_size;
    std::int64_t source_ns, target_ns;
    bool unchanged;
  };
  const Case cases[] = {
      {"same size and time", 10, 10, t, t, true},
      {"another size", 10, 11, t, t, false},
      {"empty files of one time", 0, 0, t, t, true},
      {"a nanosecond apart, the target not on a coarser clock", 10, 10, t, t + 1, false},
      {"a second newer", 10, 10, t, t + kSecond, false},
      {"a second older", 10, 10, t, t - kSecond, false},
      {"kept to 100 ns (NTFS)", 10, 10, t, t - 89, true},
      {"kept to 10 ms (exFAT)", 10, 10, t, t - 3'456'789, true},
      {"kept to 10 ms, rounded up", 10, 10, t, t + 6'543'211, true},
      {"10 ms apart, both on that clock", 10, 10, 1'700'000'000 * kSecond, 1'700'000'000 * kSecond + 10'000'000,
       false},
      // Whole seconds could be a FAT volume's rounding, or a change a second
      // later among files whose times are whole seconds: replaced.
      {"a second apart on whole seconds", 10, 10, 1'700'000'001 * kSecond, 1'700'000'002 * kSecond, false},
      {"within FAT's 2 s", 10, 10, 1'700'000'001 * kSecond + 5, 1'700'000'000 * kSecond, false},
      {"times on either side of 1970", 10, 10, -1, 0, true},
      {"as far apart as times go", 10, 10, INT64_MIN, INT64_MAX, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unchanged_target(c.source_size, c.source_ns, c.target_size, c.target_ns), c.unchanged) << c.name;
}

// Whole jobs: what stays, what is replaced, and how the bar and the log tell it.
TEST(UnchangedTarget, AJobKeepsOnlyTheSameFiles) {
  struct Case {
    const char* name;
    std::string target;  // what the destination holds ("" : nothing)
    stdfs::file_time_type::duration target_later;  // the target's time after the source's
    bool kept;
  };
  const Case cases[] = {
      {"same size and time", "viejo", 0s, true},
      {"same size, a second later", "viejo", 1s, false},
      {"same size, a minute earlier", "viejo", -60s, false},
      {"another size, same time", "mas viejo", 0s, false},
      {"nothing there", "", 0s, false},
  };
  for (const auto& c : cases) {
    TempDir t;
    write_text(t / "src/a.txt", "nuevo");
    write_text(t / "src/otro.txt", "otro");
    // Whole seconds: some systems' libraries set times no finer.
    const auto when = std::chrono::floor<std::chrono::seconds>(stdfs::last_write_time(t / "src/a.txt"));
    stdfs::last_write_time(t / "src/a.txt", when);
    if (!c.target.empty()) {
      write_text(t / "dest/src/a.txt", c.target);
      stdfs::last_write_time(t / "dest/src/a.txt", when + c.target_later);
    }
    auto job = run_job(OperationRequest{"copy", {t / "src"}, t / "dest", OnExisting::changed});
    EXPECT_EQ(read_text(t / "dest/src/a.txt"), c.kept ? c.target : "nuevo") << c.name;
    EXPECT_EQ(read_text(t / "dest/src/otro.txt"), "otro") << c.name;
    const Lines logs = job.sink->logs();
    EXPECT_EQ(std::ranges::count(logs, "Omitido (sin cambios): " + fs::TargetTree::below_text(Lines{"src", "a.txt"})), c.kept ? 1 : 0)
        << c.name;
    EXPECT_EQ(job.sink->finished(), std::vector<bool>{true}) << c.name;
    EXPECT_EQ(job.sink->progress_percents().back(), 100.0) << c.name;
    if (!c.kept) EXPECT_EQ(stdfs::last_write_time(t / "dest/src/a.txt"), when) << c.name;
  }
}

// An archive unpacked again keeps every entry it wrote the first time: they
// carry the archive's sizes and times.
TEST(UnchangedTarget, AnArchiveUnpackedAgainKeepsWhatItWrote) {
  TempDir t;
  testing_zip::FixtureEntry dated{.name = "e.txt", .data = "entrada"};
  dated.dos_time = 10 << 11;
  dated.dos_date = (44 << 9) | (3 << 5) | 7;
  write_text(t / "a.zip", testing_zip::make_zip({dated, {.name = "f.txt", .data = "otra"}}));
  auto first = run_job(OperationRequest{"extract", {t / "a.zip"}, t / "dest", OnExisting::changed});
  EXPECT_EQ(first.sink->finished(), std::vector<bool>{true});
  auto again = run_job(OperationRequest{"extract", {t / "a.zip"}, t / "dest", OnExisting::changed});
  const Lines logs = again.sink->logs();
  EXPECT_EQ(std::ranges::count_if(logs, [](const std::string& l) { return l.starts_with("Omitido (sin cambios): "); }),
            2);
  EXPECT_EQ(again.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(again.sink->progress_percents().back(), 100.0);
}

}  // namespace
}  // namespace ondaria
