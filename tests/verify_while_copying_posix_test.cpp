// A large file verified as it is written: each window is read back while
// later ones are still being written, and a window that reads back
// otherwise, a stop or a pause met there, end or hold that file as the
// check after the copy does. The windows are changed through the seam on
// the reading thread, at their own offsets (pwrite: the writing thread's
// position stays its own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ops/job_pause.hpp"
#include "ops/job_seams.hpp"
#include "ops/run_operation.hpp"
#include "ops/verify_while_copying.hpp"
#include "support/everything_under.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::everything_under;
using testing_support::read_text;
using testing_support::RecordingApp;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Bytes that differ from window to window, so a window read in the wrong
// place would not hash the same.
std::string content_of(std::uint64_t size) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i / 4093 + i) % 26);
  return bytes;
}

OperationRequest verified_move(const Lines& sources, const std::string& destination) {
  return OperationRequest{"move", sources, destination, OnExisting::replace, true};
}

struct WindowsSeen {
  std::mutex mutex;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> written_when_read;  // the file's length as each window was about to be read
};

TEST(VerifyWhileCopyingPosix, AWindowThatReadsBackOtherwiseFailsItsFileAlone) {
  constexpr std::uint64_t W = kVerifyWindow;
  struct Case {
    std::string name;
    std::uint64_t size;
    std::uint64_t window;  // the window changed
    std::uint64_t at;      // the byte changed
  };
  const Case cases[] = {
      {"the first window", 2 * W + 5, 0, 0},
      // The writing can be kWindowsAhead windows ahead at most: the later
      // ones are still to be written when the second is read.
      {"a window while later ones are still being written", (kWindowsAhead + 3) * W + 5, W, W + 77},
      {"the short last window", 2 * W + 5, 2 * W, 2 * W + 4},
  };
  for (const auto& c : cases) {
    TempDir t;
    const std::string big = content_of(c.size);
    write_text(t / "src/malo.bin", big);
    write_text(t / "src/bueno.txt", "bueno");
    WindowsSeen seen;
    JobSeams seams;
    seams.before_window_read_back = [&](fs::File& written, const std::string& shown, std::uint64_t offset) {
      auto length = written.size();
      std::lock_guard lock(seen.mutex);
      seen.offsets.push_back(offset);
      seen.written_when_read.push_back(length ? *length : 0);
      if (!shown.ends_with("malo.bin") || offset != c.window) return;
      const char wrong = '#';
      EXPECT_EQ(::pwrite(static_cast<int>(written.native_handle()), &wrong, 1, static_cast<off_t>(c.at)), 1);
    };
    auto job = testing_support::run_job(verified_move({t / "src/malo.bin", t / "src/bueno.txt"}, t / "dest"),
                                        std::move(seams));
    const Lines errors = testing_support::error_lines(job);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_TRUE(errors[0].starts_with("Error procesando malo.bin: la verificacion no coincide: ")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with("malo.bin")) << errors[0];
    EXPECT_EQ(everything_under(t / "dest"), (Lines{"bueno.txt"})) << c.name << ": no temporary left";
    EXPECT_EQ(read_text(t / "src/malo.bin"), big) << c.name << ": its source stays";
    EXPECT_FALSE(stdfs::exists(t / "src/bueno.txt")) << c.name;
    // Every window read back once, in order.
    std::vector<std::uint64_t> expected;
    for (std::uint64_t at = 0; at < c.size; at += W) expected.push_back(at);
    EXPECT_EQ(seen.offsets, expected) << c.name;
    if (c.window == W) {
      EXPECT_LT(seen.written_when_read[1], c.size) << c.name << ": all written already";
    }
  }
}

TEST(VerifyWhileCopyingPosix, AFileReadBackWholeTakesItsName) {
  TempDir t;
  const std::uint64_t size = 3 * kVerifyWindow;  // windows to its very end, none short
  const std::string big = content_of(size);
  write_text(t / "src/grande.bin", big);
  auto job = testing_support::run_job(verified_move({t / "src/grande.bin"}, t / "dest"), JobSeams{});
  EXPECT_TRUE(testing_support::error_lines(job).empty());
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
  // Both passes counted once each, from both threads.
  nlohmann::json last, finished;
  for (const auto& e : job.sink->events()) {
    if (e.name == "operation://progress") last = nlohmann::json::parse(e.payload);
    if (e.name == "operation://finished") finished = nlohmann::json::parse(e.payload);
  }
  EXPECT_EQ(last["total_bytes"], 2 * size);
  EXPECT_EQ(last["processed_bytes"], 2 * size);
  EXPECT_EQ(finished["verified"], 1);
  EXPECT_EQ(read_text(t / "dest/grande.bin"), big);
  EXPECT_FALSE(stdfs::exists(t / "src/grande.bin"));
}

// A stop asked while a window is read back, the writing waiting for room
// or still going: both threads leave, the file goes, its source stays.
TEST(VerifyWhileCopyingPosix, AStopMetInTheReadingBackEndsBothThreads) {
  TempDir t;
  const std::uint64_t size = (kWindowsAhead + 3) * kVerifyWindow;
  const std::string big = content_of(size);
  write_text(t / "src/grande.bin", big);
  std::stop_source stop;
  JobSeams seams;
  seams.before_window_read_back = [&](fs::File&, const std::string&, std::uint64_t offset) {
    if (offset == kVerifyWindow) stop.request_stop();
  };
  RecordingApp app;
  run_operation(app.handle, verified_move({t / "src/grande.bin"}, t / "dest"),
                JobControls{stop.get_token(), {}, std::move(seams)});
  const Lines logs = app.sink->logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "Operacion detenida por el usuario.");
  EXPECT_EQ(app.sink->finished(), std::vector<bool>{false});
  EXPECT_TRUE(everything_under(t / "dest").empty());
  EXPECT_EQ(read_text(t / "src/grande.bin"), big);
}

// A pause asked while a window is read back holds the file short of its
// name; once resumed it is checked to its end and placed.
TEST(VerifyWhileCopyingPosix, APauseMetInTheReadingBackHoldsTheFile) {
  TempDir t;
  const std::uint64_t size = 3 * kVerifyWindow + 11;
  const std::string big = content_of(size);
  write_text(t / "src/grande.bin", big);
  auto pause = std::make_shared<JobPause>();
  JobSeams seams;
  seams.before_window_read_back = [&](fs::File&, const std::string&, std::uint64_t offset) {
    if (offset == kVerifyWindow) pause->pause();
  };
  RecordingApp app;
  std::thread job([&] {
    run_operation(app.handle, verified_move({t / "src/grande.bin"}, t / "dest"),
                  JobControls{{}, {}, std::move(seams), pause});
  });
  pause->wait_until_holding(1);
  EXPECT_FALSE(stdfs::exists(t / "dest/grande.bin")) << "placed before it was read back whole";
  pause->resume();
  job.join();
  EXPECT_EQ(app.sink->finished(), std::vector<bool>{true});
  EXPECT_EQ(read_text(t / "dest/grande.bin"), big);
  EXPECT_FALSE(stdfs::exists(t / "src/grande.bin"));
}

}  // namespace
}  // namespace ondaria
