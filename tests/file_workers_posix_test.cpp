// Jobs whose files are written by several workers: a stop reaches every
// worker, one file failing leaves the others to be done, a file's events
// come in its order, and a move removes its folders bottom-up only once
// everything in them is done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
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
using testing_zip::list_tree;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

constexpr unsigned kWorkers = 4;

testing_support::RecordingApp run_with_workers(const OperationRequest& request, unsigned workers,
                                               std::stop_token stop = {}) {
  testing_support::RecordingApp app;
  run_operation(app.handle, request, JobControls{std::move(stop), JobOptions{.workers = workers}, {}});
  return app;
}

// Holds every worker inside the first progress event of its file until
// `count` files are begun at once, then asks the job to stop and lets them
// all go: each is then in the middle of a file when the stop comes.
class StopWithAllBusy : public testing_support::RecordingSink {
 public:
  explicit StopWithAllBusy(std::size_t count) : count_(count) {}
  void emit(std::string_view event, std::string payload) override {
    RecordingSink::emit(event, payload);
    if (event != kProgressEvent) return;
    const std::string text = nlohmann::json::parse(payload)["text"];
    if (text.rfind("grande-", 0) != 0) return;
    std::unique_lock lock(mutex_);
    if (!begun_.insert(text).second) return;
    if (begun_.size() == count_) {
      stop.request_stop();
      all_begun_.notify_all();
      return;
    }
    all_begun_.wait(lock, [this] { return begun_.size() >= count_; });
  }
  std::stop_source stop;

 private:
  std::size_t count_;
  std::mutex mutex_;
  std::condition_variable all_begun_;
  std::set<std::string> begun_;
};

TEST(FileWorkersPosix, AStopReachesEveryWorkerInTheMiddleOfItsFile) {
  for (const std::string operation : {"copy", "move"}) {
    TempDir t;
    // Larger than one system copy span: each worker has a check left to meet.
    for (unsigned i = 0; i < kWorkers; ++i) {
      write_text(t / ("src/F/grande-" + std::to_string(i) + ".bin"), "");
      stdfs::resize_file(t / ("src/F/grande-" + std::to_string(i) + ".bin"), 64ull << 20);
    }
    auto sink = std::make_shared<StopWithAllBusy>(kWorkers);
    run_operation(AppHandle(sink), OperationRequest{operation, {t / "src/F"}, t / "dest"},
                  JobControls{sink->stop.get_token(), JobOptions{.workers = kWorkers}, {}});
    const Lines logs = sink->logs();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[logs.size() - 2], "Operacion detenida por el usuario.") << operation;
    EXPECT_EQ(sink->finished(), std::vector<bool>{false});
    for (const auto& line : logs) EXPECT_EQ(line.find("Procesado: "), std::string::npos) << line;
    // No file was finished, so no folder of this job's is left, and every source is where it was.
    EXPECT_FALSE(stdfs::exists(t / "dest/F")) << operation << ": " << testing::PrintToString(list_tree(t / "dest"));
    for (unsigned i = 0; i < kWorkers; ++i)
      EXPECT_EQ(stdfs::file_size(t / ("src/F/grande-" + std::to_string(i) + ".bin")), 64ull << 20);
  }
}

// Each case: which files of a folder of 40 cannot be written (a folder
// stands at their target), under which operation.
TEST(FileWorkersPosix, OneFileFailingLeavesTheOthersToBeDone) {
  for (const std::string operation : {"copy", "move"}) {
    TempDir t;
    const std::set<int> failing = {3, 17, 38};
    for (int i = 0; i < 40; ++i) write_text(t / ("src/F/f" + std::to_string(i) + ".txt"), "dato " + std::to_string(i));
    for (int i : failing) stdfs::create_directories(t / ("dest/F/f" + std::to_string(i) + ".txt/dentro"));
    auto job = run_with_workers({operation, {t / "src/F"}, t / "dest"}, kWorkers);
    int error_lines = 0;
    for (const auto& line : job.sink->logs())
      if (line.rfind("Error procesando F: ", 0) == 0) ++error_lines;
    EXPECT_EQ(error_lines, 3) << testing::PrintToString(job.sink->logs());
    EXPECT_EQ(job.sink->logs().back(), "Operacion completada. Exitos: 0, Errores: 1.") << operation;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "F/f" + std::to_string(i) + ".txt";
      if (failing.contains(i)) {
        EXPECT_TRUE(stdfs::is_directory(t / ("dest/" + name + "/dentro"))) << name;
        EXPECT_EQ(read_text(t / ("src/" + name)), "dato " + std::to_string(i)) << operation << " " << name;
      } else {
        EXPECT_EQ(read_text(t / ("dest/" + name)), "dato " + std::to_string(i)) << name;
        EXPECT_EQ(stdfs::exists(t / ("src/" + name)), operation == "copy") << operation << " " << name;
      }
    }
    // The folder holding the failed files stays under move.
    EXPECT_TRUE(stdfs::is_directory(t / "src/F"));
  }
}

// Per file: its progress events come before its "Procesado: " line; the
// closing progress, the summary and `finished` come after everything else.
TEST(FileWorkersPosix, EachFilesEventsComeInItsOrderAndTheEndComesLast) {
  TempDir t;
  Lines names;
  for (int d = 0; d < 5; ++d)
    for (int i = 0; i < 60; ++i) {
      // Sizes from one byte to several system copy spans: files end at very different times.
      names.push_back("d" + std::to_string(d) + "-f" + std::to_string(i) + ".bin");
      write_text(t / ("src/A/d" + std::to_string(d) + "/" + names.back()),
                 std::string(static_cast<std::size_t>(1 + (i % 7) * 400'000 * (i % 2)), 'x'));
    }
  auto job = run_with_workers({"copy", {t / "src/A"}, t / "dest"}, kWorkers);
  const auto events = job.sink->events();
  std::map<std::string, std::size_t> done_at;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].name != kLogEvent) continue;
    const std::string message = nlohmann::json::parse(events[i].payload)["message"];
    if (message.rfind("Procesado: ", 0) == 0) {
      EXPECT_TRUE(done_at.emplace(message.substr(11), i).second) << message << " said twice";
    }
  }
  EXPECT_EQ(done_at.size(), names.size());
  std::size_t progress_of_files = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].name != kProgressEvent) continue;
    const std::string text = nlohmann::json::parse(events[i].payload)["text"];
    const auto done = done_at.find(text);
    if (done == done_at.end()) continue;
    ++progress_of_files;
    EXPECT_LT(i, done->second) << "a progress event of " << text << " after its line";
  }
  EXPECT_GE(progress_of_files, names.size());  // at least the one each file begins with
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back().name, kFinishedEvent);
  EXPECT_EQ(nlohmann::json::parse(events[events.size() - 2].payload)["message"],
            "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(nlohmann::json::parse(events[events.size() - 3].payload)["text"], "Completado");
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{true});
}

// A move with workers: every folder goes once all it holds is done, deepest
// first; a folder holding something that stays keeps itself and every
// folder above it, and nothing else stays.
TEST(FileWorkersPosix, AMoveRemovesFoldersBottomUpOnlyOnceTheirFilesAreDone) {
  TempDir t;
  std::string path = "src/R";
  for (int level = 0; level < 12; ++level) {
    path += "/n" + std::to_string(level);
    for (int i = 0; i < 8; ++i)
      write_text(t / (path + "/f" + std::to_string(i) + ".bin"), std::string(static_cast<std::size_t>(i * 70000), 'm'));
    write_text(t / ("src/R/lado" + std::to_string(level) + "/x.txt"), "x");
  }
  // One link, deep down: its folder and those above it stay, the rest goes.
  stdfs::create_symlink("/nonexistent", t / "src/R/n0/n1/n2/n3/enlace");
  auto job = run_with_workers({"move", {t / "src/R"}, t / "dest"}, kWorkers);
  EXPECT_EQ(job.sink->finished(), std::vector<bool>{false});
  Lines left = list_tree(t / "src");
  EXPECT_EQ(left, (Lines{"R/", "R/n0/", "R/n0/n1/", "R/n0/n1/n2/", "R/n0/n1/n2/n3/", "R/n0/n1/n2/n3/enlace"}));
  path = "dest/R";
  for (int level = 0; level < 12; ++level) {
    path += "/n" + std::to_string(level);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(stdfs::file_size(t / (path + "/f" + std::to_string(i) + ".bin")), static_cast<std::uintmax_t>(i * 70000));
    EXPECT_EQ(read_text(t / ("dest/R/lado" + std::to_string(level) + "/x.txt")), "x");
  }
}

// An archive's entries on workers: each whole, a damaged one failing alone
// while the others are written, and a name given twice keeping its later
// entry as when entries are written one after another.
TEST(FileWorkersPosix, ArchiveEntriesOnWorkersAreWholeAndALaterSameNameWins) {
  TempDir t;
  std::vector<testing_zip::FixtureEntry> entries;
  for (int i = 0; i < 300; ++i)
    entries.push_back({.name = "d" + std::to_string(i % 7) + "/e" + std::to_string(i) + ".txt",
                       .data = std::string(static_cast<std::size_t>(1 + (i % 5) * 40000), static_cast<char>('a' + i % 26)),
                       .method = i % 2 == 0 ? testing_zip::kDeflate : testing_zip::kStored});
  entries.push_back({.name = "dos.txt", .data = std::string(2'000'000, '1')});
  entries.push_back({.name = "malo.bin", .data = "datos", .crc = 0x12345678});
  for (int i = 0; i < 20; ++i) entries.push_back({.name = "relleno" + std::to_string(i), .data = "r"});
  entries.push_back({.name = "DOS.txt", .data = "2"});  // the same file where letter case is ignored
  entries.push_back({.name = "dos.txt", .data = "3"});
  write_text(t / "src/a.zip", testing_zip::make_zip(entries));
  auto job = run_with_workers({"extract", {t / "src/a.zip"}, t / "dest"}, kWorkers);
  int errors = 0;
  for (const auto& line : job.sink->logs())
    if (line.rfind("Error procesando a.zip: ", 0) == 0) {
      ++errors;
      EXPECT_NE(line.find("malo.bin"), std::string::npos) << line;
    }
  EXPECT_EQ(errors, 1);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(read_text(t / ("dest/a/d" + std::to_string(i % 7) + "/e" + std::to_string(i) + ".txt")),
              std::string(static_cast<std::size_t>(1 + (i % 5) * 40000), static_cast<char>('a' + i % 26)));
  EXPECT_EQ(read_text(t / "dest/a/dos.txt"), "3");
  EXPECT_EQ(read_text(t / "dest/a/DOS.txt"), "2");
  EXPECT_FALSE(stdfs::exists(t / "dest/a/malo.bin"));
}

}  // namespace
}  // namespace ondaria
