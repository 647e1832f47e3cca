// A paused job holds still on every thread at its next check, its files open
// and unfinished, and says nothing; resumed it ends as if never paused, and
// a stop while paused stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/run_operation.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

constexpr unsigned kWorkers = 4;

// Several MiB each: every file has checks left after its first event.
std::string content_of(unsigned i) { return std::string(std::size_t{3} << 20, static_cast<char>('a' + i)); }
std::string file_name(unsigned i) { return "grande-" + std::to_string(i) + ".bin"; }

// Holds every worker inside the first progress event of its file until all
// are begun, then pauses the job and lets them go on: each meets the pause
// in the middle of its file. Once told that all are held, any event is one
// sent through the pause.
class PauseWithAllBusy : public testing_support::RecordingSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    if (all_held) sent_while_held = true;
    RecordingSink::emit(event, payload);
    if (event != kProgressEvent) return;
    const std::string text = nlohmann::json::parse(payload)["text"];
    if (text.rfind("grande-", 0) != 0) return;
    std::unique_lock lock(mutex_);
    if (!begun_.insert(text).second) return;
    if (begun_.size() == kWorkers) {
      pause->pause();
      all_begun_.notify_all();
      return;
    }
    all_begun_.wait(lock, [this] { return begun_.size() >= kWorkers; });
  }

  std::shared_ptr<JobPause> pause = std::make_shared<JobPause>();
  std::stop_source stop;
  std::atomic<bool> all_held{false};
  std::atomic<bool> sent_while_held{false};

 private:
  std::mutex mutex_;
  std::condition_variable all_begun_;
  std::set<std::string> begun_;
};

std::set<std::string> names_in(const stdfs::path& folder) {
  std::set<std::string> names;
  if (!stdfs::is_directory(folder)) return names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The files this process holds open in `folder`, named or not yet.
std::size_t open_files_below(const stdfs::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::size_t count = 0;
  for (const auto& fd : stdfs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = stdfs::read_symlink(fd.path(), error).string();
    if (!error && target.starts_with(prefix)) ++count;
  }
  return count;
}

struct Case {
  std::string operation;
  bool stop_while_paused;
};

// Where a case's sources and targets are: a folder of the files, or (for
// extraction) an archive of them unpacked into a folder named after it.
struct Layout {
  std::string source;
  std::string targets;
  std::vector<std::string> sources_left;  // what stays in the source whatever happens
};

Layout lay_out(const TempDir& t, const std::string& operation) {
  if (operation == "extract") {
    std::vector<testing_zip::FixtureEntry> entries;
    for (unsigned i = 0; i < kWorkers; ++i) entries.push_back({.name = file_name(i), .data = content_of(i)});
    write_text(t / "src/a.zip", testing_zip::make_zip(entries));
    return {t / "src/a.zip", t / "dest/a", {t / "src/a.zip"}};
  }
  for (unsigned i = 0; i < kWorkers; ++i) write_text(t / ("src/F/" + file_name(i)), content_of(i));
  return {t / "src/F", t / "dest/F", {}};
}

TEST(JobPausePosix, APauseHoldsEveryWorkerMidFileUntilResumedOrStopped) {
  std::vector<Case> cases;
  for (const std::string operation : {"copy", "move", "extract"})
    for (const bool stop : {false, true}) cases.push_back({operation, stop});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + (c.stop_while_paused ? " stopped while paused" : " resumed"));
    TempDir t;
    const Layout at = lay_out(t, c.operation);
    const bool sources_stay = c.operation != "move" || c.stop_while_paused;
    const auto source_of = [&](unsigned i) { return t / ("src/F/" + file_name(i)); };
    auto sink = std::make_shared<PauseWithAllBusy>();
    std::thread job([&] {
      run_operation(AppHandle(sink), OperationRequest{c.operation, {at.source}, t / "dest"},
                    JobControls{sink->stop.get_token(), JobOptions{.workers = kWorkers}, {}, sink->pause});
    });
    sink->pause->wait_until_holding(kWorkers);
    sink->all_held = true;

    // Every file is still open and unfinished, under no name of its own;
    // no source is gone and nothing was said to be done.
    const std::set<std::string> held = names_in(at.targets);
    EXPECT_EQ(open_files_below(at.targets), kWorkers);
    for (unsigned i = 0; i < kWorkers; ++i) {
      EXPECT_FALSE(held.contains(file_name(i))) << file_name(i);
      if (c.operation != "extract") {
        EXPECT_TRUE(stdfs::exists(source_of(i)));
      }
    }
    for (const auto& line : sink->logs()) EXPECT_EQ(line.find("Procesado: "), std::string::npos) << line;
    EXPECT_TRUE(sink->pause->paused());

    sink->all_held = false;
    if (c.stop_while_paused)
      sink->stop.request_stop();
    else
      sink->pause->resume();
    job.join();
    EXPECT_FALSE(sink->sent_while_held) << "a held job sends nothing";

    const Lines logs = sink->logs();
    for (const auto& left : at.sources_left) EXPECT_TRUE(stdfs::exists(left)) << left;
    if (c.stop_while_paused) {
      ASSERT_GE(logs.size(), 2u);
      EXPECT_EQ(logs[logs.size() - 2], "Operacion detenida por el usuario.");
      EXPECT_EQ(sink->finished(), std::vector<bool>{false});
      EXPECT_TRUE(names_in(at.targets).empty()) << "no file, whole or not, is left";
      EXPECT_EQ(open_files_below(at.targets), 0u);
    } else {
      EXPECT_EQ(logs.back(), "Operacion completada. Exitos: 1, Errores: 0.");
      EXPECT_EQ(sink->finished(), std::vector<bool>{true});
      EXPECT_EQ(names_in(at.targets).size(), kWorkers);
      for (unsigned i = 0; i < kWorkers; ++i)
        EXPECT_EQ(read_text(at.targets + "/" + file_name(i)), content_of(i)) << file_name(i);
    }
    if (c.operation != "extract")
      for (unsigned i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(stdfs::exists(source_of(i)), sources_stay) << file_name(i);
        if (sources_stay) {
          EXPECT_EQ(read_text(source_of(i)), content_of(i));
        }
      }
  }
}

// The walk on the job's own thread holds too: paused once a folder's
// listing is read, it opens none of its files until resumed.
TEST(JobPausePosix, TheWalkHoldsBeforeItsNextFile) {
  TempDir t;
  for (int i = 0; i < 10; ++i) write_text(t / ("src/F/f" + std::to_string(i) + ".txt"), "dato " + std::to_string(i));
  auto pause = std::make_shared<JobPause>();
  testing_support::RecordingApp app;
  JobSeams seams;
  seams.after_listing = [&](const std::string&) { pause->pause(); };
  std::thread job([&] {
    run_operation(app.handle, OperationRequest{"copy", {t / "src/F"}, t / "dest"},
                  JobControls{{}, JobOptions{.workers = kWorkers}, std::move(seams), pause});
  });
  pause->wait_until_holding(1);
  const std::size_t events_when_held = app.sink->events().size();
  EXPECT_TRUE(names_in(t / "dest/F").empty()) << "no file is begun";
  for (const auto& line : app.sink->logs()) EXPECT_EQ(line.find("Procesado: "), std::string::npos) << line;

  // Asked again while paused: one pause, one resume.
  pause->pause();
  pause->resume();
  job.join();
  EXPECT_GT(app.sink->events().size(), events_when_held);
  EXPECT_EQ(app.sink->finished(), std::vector<bool>{true});
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(read_text(t / ("dest/F/f" + std::to_string(i) + ".txt")), "dato " + std::to_string(i));
}

}  // namespace
}  // namespace ondaria
