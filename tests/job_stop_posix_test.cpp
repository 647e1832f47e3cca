// Stopping a job on request: how fast it answers in a large file and in a
// big walk, what a stopped move leaves (every file whole in exactly one
// place), and that a request with no job running reaches no later job. The
// jobs here write every file on their own thread, so "at the next check" is
// exact; file_workers_posix_test.cpp stops jobs with workers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/records.hpp"
#include "app/running_jobs.hpp"
#include "ops/job_control.hpp"
#include "ops/run_operation.hpp"
#include "support/recording_sink.hpp"
#include "support/run_job.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace ondaria {
namespace {

using testing_support::read_text;
using testing_support::run_job;
using testing_support::TempDir;
using testing_support::write_text;
using testing_zip::list_tree;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Records events and, once the job has written `stop_bytes` or finished
// `stop_files` files, asks it to stop from inside the job's own event: the
// job must then stop at its very next check, with no further chunk or file.
class StoppingSink : public testing_support::RecordingSink {
 public:
  StoppingSink(std::uint64_t stop_bytes, int stop_files) : stop_bytes_(stop_bytes), stop_files_(stop_files) {}
  void emit(std::string_view event, std::string payload) override {
    if (event == kProgressEvent) processed_ = Json::parse(payload)["processed_bytes"].get<std::uint64_t>();
    if (event == kLogEvent && payload.find("Procesado: ") != std::string::npos) ++files_;
    if (event == kFinishedEvent) finished_at_ = Clock::now();
    if (!asked_ && processed_ >= stop_bytes_ && files_ >= stop_files_) {
      asked_ = true;
      bytes_when_asked_ = processed_;
      files_when_asked_ = files_;
      asked_at_ = Clock::now();
      stop.request_stop();
    }
    RecordingSink::emit(event, std::move(payload));
  }
  std::stop_source stop;
  std::uint64_t bytes_when_asked() const { return bytes_when_asked_; }
  int files_when_asked() const { return files_when_asked_; }
  double seconds_to_stop() const { return std::chrono::duration<double>(finished_at_ - asked_at_).count(); }

 private:
  std::uint64_t stop_bytes_;
  int stop_files_;
  bool asked_ = false;
  std::uint64_t processed_ = 0, bytes_when_asked_ = 0;
  int files_ = 0, files_when_asked_ = 0;
  Clock::time_point asked_at_{}, finished_at_{};
};

// Runs one job that stops itself once it got that far; what the finished
// payload says it wrote must be exactly what it had written when asked.
std::shared_ptr<StoppingSink> stop_midway(const std::string& operation, const Lines& sources,
                                          const std::string& destination, std::uint64_t bytes, int files) {
  auto sink = std::make_shared<StoppingSink>(bytes, files);
  run_operation(AppHandle(sink), OperationRequest{operation, sources, destination},
                JobControls{sink->stop.get_token(), JobOptions{.workers = 0}, {}});
  const auto payload = Json::parse(sink->events().back().payload);
  EXPECT_EQ(payload["bytes"].get<std::uint64_t>(), sink->bytes_when_asked()) << "a chunk after the stop";
  EXPECT_EQ(payload["files"].get<std::uint64_t>(), static_cast<std::uint64_t>(sink->files_when_asked()))
      << "a file after the stop";
  // A figure for the record, not a verdict: how long the stop took to answer.
  ::testing::Test::RecordProperty("seconds_to_stop", std::to_string(sink->seconds_to_stop()));
  return sink;
}

void expect_stopped_ending(const testing_support::RecordingSink& sink, const std::string& summary) {
  const Lines logs = sink.logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "Operacion detenida por el usuario.");
  EXPECT_EQ(logs.back(), summary);
  EXPECT_EQ(sink.finished(), std::vector<bool>{false});
  for (const auto& line : logs) EXPECT_EQ(line.find("Error procesando"), std::string::npos) << line;
}

TEST(JobStopPosix, ALargeFileStopsAtTheNextChunkAndLeavesNothing) {
  TempDir t;
  // 2 GiB with no blocks of its own: real reads, no time spent making it.
  write_text(t / "src/pelicula.mkv", "");
  stdfs::resize_file(t / "src/pelicula.mkv", 2ull << 30);
  write_text(t / "dest/pelicula.mkv", "the old film");
  auto sink = stop_midway("copy", {t / "src/pelicula.mkv"}, t / "dest", 64ull << 20, 0);
  expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
  EXPECT_EQ(sink->bytes_when_asked(), 64ull << 20);
  // The older file stays whole and nothing half-written is beside it.
  EXPECT_EQ(read_text(t / "dest/pelicula.mkv"), "the old film");
  EXPECT_EQ(list_tree(t / "dest"), Lines{"pelicula.mkv"});
}

TEST(JobStopPosix, AWalkOfTwentyThousandFilesStopsAtTheNextFile) {
  TempDir t;
  for (int folder = 0; folder < 40; ++folder) {
    const std::string dir = t / ("src/Arbol/d" + std::to_string(folder));
    stdfs::create_directories(dir);
    for (int i = 0; i < 500; ++i) std::ofstream(dir + "/f" + std::to_string(i)) << 'x';
  }
  auto sink = stop_midway("copy", {t / "src/Arbol"}, t / "dest", 0, 1000);
  expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
  const std::uint64_t files = 1000;
  // Every file reported written is whole at its target; nothing else is there.
  std::uint64_t whole = 0;
  for (const auto& entry : stdfs::recursive_directory_iterator(t / "dest")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(entry.file_size(), 1u) << entry.path();
    EXPECT_EQ(entry.path().filename().string().find(".ondaria-"), std::string::npos);
    ++whole;
  }
  EXPECT_EQ(whole, files);
}

TEST(JobStopPosix, AStoppedMoveLeavesEveryFileWholeInExactlyOnePlace) {
  TempDir t;
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    write_text(t / ("src/F/" + names.back()), std::string(64 * 1024, static_cast<char>('a' + i % 26)));
  }
  names.push_back("grande.bin");
  std::string big(48 << 20, 'g');
  write_text(t / "src/F/grande.bin", big);
  auto sink = stop_midway("move", {t / "src/F"}, t / "dest", 0, 50);
  expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
  int moved = 0, kept = 0;
  for (const auto& name : names) {
    const bool in_source = stdfs::exists(t / ("src/F/" + name));
    const bool at_target = stdfs::exists(t / ("dest/F/" + name));
    EXPECT_NE(in_source, at_target) << name << " is in both places or in neither";
    const std::string where = in_source ? t / ("src/F/" + name) : t / ("dest/F/" + name);
    EXPECT_EQ(stdfs::file_size(where), name == "grande.bin" ? big.size() : 64u * 1024) << name;
    (in_source ? kept : moved)++;
  }
  // What was whole when the stop came is moved, the rest stays.
  EXPECT_EQ(moved, 50);
  EXPECT_EQ(kept, static_cast<int>(names.size()) - 50);
  for (const auto& entry : list_tree(t / "dest"))
    EXPECT_EQ(entry.find(".ondaria-"), std::string::npos) << entry;
}

// Folders a stopped job made and left empty go; folders that were there
// before, and folders it finished (an empty folder's whole copy), stay.
TEST(JobStopPosix, AStopLeavesNoEmptyFolderItMade) {
  const auto big_file = [](const std::string& path) {
    write_text(path, "");
    stdfs::resize_file(path, 2ull << 30);
  };
  {  // Everything made on the way to the file goes, the destination itself too.
    TempDir t;
    big_file(t / "src/Arbol/x/y/z/grande.bin");
    auto sink = stop_midway("copy", {t / "src/Arbol"}, t / "nueva/dest", 8ull << 20, 0);
    expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
    EXPECT_FALSE(stdfs::exists(t / "nueva"));
  }
  {  // Folders that were there stay, empty or not.
    TempDir t;
    big_file(t / "src/Arbol/x/y/z/grande.bin");
    stdfs::create_directories(t / "dest/Arbol/x");
    stdfs::create_directories(t / "dest/otra");
    auto sink = stop_midway("move", {t / "src/Arbol"}, t / "dest", 8ull << 20, 0);
    expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"Arbol/", "Arbol/x/", "otra/"}));
    EXPECT_EQ(stdfs::file_size(t / "src/Arbol/x/y/z/grande.bin"), 2ull << 30);
  }
  {  // An empty folder moved whole before the stop is kept: its source is gone.
    TempDir t;
    stdfs::create_directories(t / "src/Vacia");
    big_file(t / "src/grande.bin");
    auto sink = stop_midway("move", {t / "src/Vacia", t / "src/grande.bin"}, t / "dest", 8ull << 20, 0);
    expect_stopped_ending(*sink, "Operacion completada. Exitos: 1, Errores: 0.");
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"Vacia/"}));
    EXPECT_FALSE(stdfs::exists(t / "src/Vacia"));
  }
  {  // An archive: the folders on the way to the entry go, the archive's own folder entry stays.
    TempDir t;
    stdfs::create_directories(t / "src");
    {
      std::ofstream(t / "src/datos.zip", std::ios::binary)
          << testing_zip::make_zip({{"vacia/", ""}, {"a/b/grande.bin", std::string(8 << 20, 'g')}});
    }
    auto sink = stop_midway("extract", {t / "src/datos.zip"}, t / "dest", 1 << 20, 0);
    expect_stopped_ending(*sink, "Operacion completada. Exitos: 0, Errores: 0.");
    EXPECT_EQ(list_tree(t / "dest"), (Lines{"datos/", "datos/vacia/"}));
  }
}

TEST(JobStopPosix, AStopWithNoJobRunningReachesNoLaterJob) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  RunningJobs running;
  EXPECT_FALSE(running.any());
  running.request_stop();
  auto sink = std::make_shared<testing_support::RecordingSink>();
  ASSERT_TRUE(running.queue(AppHandle(sink), OperationRequest{"copy", {t / "src/a.txt"}, t / "dest"}));
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(sink->logs().back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(sink->finished(), std::vector<bool>{true});
}

TEST(JobStopPosix, AStopReachesAJobStillWaitingForItsTurn) {
  TempDir t;
  write_text(t / "src/grande.bin", "");
  stdfs::resize_file(t / "src/grande.bin", 16ull << 30);
  write_text(t / "src/pequeno.txt", "p");
  // The first job is held inside its third progress event until the test
  // lets it go, after the stop: it is still running when the second comes.
  class HeldInside : public testing_support::RecordingSink {
   public:
    void emit(std::string_view event, std::string payload) override {
      RecordingSink::emit(event, std::move(payload));
      if (event != kProgressEvent || ++progress_ != 3) return;
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    void wait_until_held() {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return held_; });
    }
    void release() {
      std::lock_guard lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }

   private:
    int progress_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
  };
  auto first = std::make_shared<HeldInside>();
  auto second = std::make_shared<testing_support::RecordingSink>();
  RunningJobs running;
  ASSERT_TRUE(running.queue(AppHandle(first), OperationRequest{"copy", {t / "src/grande.bin"}, t / "uno"}));
  first->wait_until_held();
  ASSERT_TRUE(running.queue(AppHandle(second), OperationRequest{"copy", {t / "src/pequeno.txt"}, t / "dos"}));
  EXPECT_TRUE(second->events().empty());
  running.request_stop();
  first->release();
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(first->finished(), std::vector<bool>{false});
  EXPECT_EQ(second->logs(), (Lines{"Operacion detenida por el usuario.", "Operacion completada. Exitos: 0, Errores: 0."}));
  EXPECT_EQ(second->finished(), std::vector<bool>{false});
  EXPECT_FALSE(stdfs::exists(t / "dos"));
}

// Anything a job throws ends it as a fatal error the page sees, never the
// process: here the event sink itself throws once, as a full memory would.
TEST(JobGuard, AnUnexpectedThrowEndsTheJobWithAFatalLineAndFinished) {
  class ThrowingOnce : public testing_support::RecordingSink {
   public:
    void emit(std::string_view event, std::string payload) override {
      if (!thrown_ && payload.find("Procesado: b.txt") != std::string::npos) {
        thrown_ = true;
        throw std::runtime_error("sin memoria");
      }
      RecordingSink::emit(event, std::move(payload));
    }

   private:
    bool thrown_ = false;
  };
  TempDir t;
  write_text(t / "src/a.txt", "a");
  write_text(t / "src/b.txt", "b");
  write_text(t / "src/c.txt", "c");
  auto sink = std::make_shared<ThrowingOnce>();
  RunningJobs running;
  ASSERT_TRUE(running.queue(AppHandle(sink),
                            OperationRequest{"copy", {t / "src/a.txt", t / "src/b.txt", t / "src/c.txt"}, t / "dest"}));
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(sink->logs(), (Lines{"Calculando tamano total...", "Tamano total a procesar: 0.00 MB", "Procesado: a.txt",
                                 "Error fatal: error interno: sin memoria"}));
  EXPECT_EQ(sink->finished(), std::vector<bool>{false});
  // The next job runs: the queue's thread went on after the throw.
  auto next = std::make_shared<testing_support::RecordingSink>();
  ASSERT_TRUE(running.queue(AppHandle(next), OperationRequest{"copy", {t / "src/c.txt"}, t / "otra"}));
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(next->finished(), std::vector<bool>{true});
}

// A job that ends by a throw says so before the job waiting behind it sends
// anything: the fatal line is slow to pass here, and the next job must still
// come after it.
TEST(JobGuard, AThrownJobSaysItsEndBeforeItsTurnIsGivenBack) {
  struct Order {
    std::mutex mutex;
    std::vector<std::string> seen;
    void add(std::string what) {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(what));
    }
  };
  class Throwing : public EventSink {
   public:
    explicit Throwing(Order& order) : order_(order) {}
    void emit(std::string_view event, std::string payload) override {
      if (payload.find("Procesado: a.txt") != std::string::npos) throw std::runtime_error("sin memoria");
      if (payload.find("Error fatal") != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (event == kFinishedEvent) order_.add("first finished");
    }

   private:
    Order& order_;
  };
  class Recording : public EventSink {
   public:
    explicit Recording(Order& order) : order_(order) {}
    void emit(std::string_view event, std::string) override { order_.add("second " + std::string(event)); }

   private:
    Order& order_;
  };
  TempDir t;
  write_text(t / "src/a.txt", "a");
  Order order;
  RunningJobs running;
  ASSERT_TRUE(running.queue(AppHandle(std::make_shared<Throwing>(order)),
                            OperationRequest{"copy", {t / "src/a.txt"}, t / "uno"}));
  // The second job comes in while the first runs (or before it began), and waits.
  ASSERT_TRUE(running.queue(AppHandle(std::make_shared<Recording>(order)),
                            OperationRequest{"copy", {t / "src/a.txt"}, t / "dos"}));
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  ASSERT_FALSE(order.seen.empty());
  EXPECT_EQ(order.seen.front(), "first finished");
  EXPECT_EQ(order.seen.back(), "second " + std::string(kFinishedEvent));
}

}  // namespace
}  // namespace ondaria
