// Jobs started while one runs wait in a queue and run one after another, in
// the order they came, on one job thread, however many are started.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/running_jobs.hpp"
#include "app/start_operation.hpp"
#include "ops/job_control.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Hands every job a sink of its own; the first job's first event is held
// until release(), so that every later start finds a job running.
class HeldFirstJob : public JobEvents {
 public:
  // Each event passes through seen() before it is recorded, so while job 0 is held its first event
  // is not yet in the sink's record. The sink keeps a plain reference to the HeldFirstJob, which
  // must therefore outlive every sink still sending.
  class Sink : public testing_support::RecordingSink {
   public:
    Sink(HeldFirstJob& jobs, std::size_t number) : jobs_(jobs), number_(number) {}
    void emit(std::string_view event, std::string payload) override {
      jobs_.seen(number_);
      RecordingSink::emit(event, std::move(payload));
    }

   private:
    HeldFirstJob& jobs_;
    std::size_t number_;
  };

  AppHandle begin_job(std::string_view, std::string_view) override {
    std::lock_guard lock(mutex_);
    // The number is taken from the size before the push, so sinks are numbered 0, 1, 2 in the
    // order begin_job was called, and sinks_[i] belongs to job i.
    sinks_.push_back(std::make_shared<Sink>(*this, sinks_.size()));
    return AppHandle(sinks_.back());
  }
  OperationState operation_state() const override { return {}; }

  void release() {
    {
      // released_ is set under the mutex so that seen() cannot miss it between testing it and
      // going to sleep. It stays true, so a release() made before any job starts means nothing is
      // held at all.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }
  void wait_until_first_is_held() {
    std::unique_lock lock(mutex_);
    held_cv_.wait(lock, [&] { return held_; });
  }

  std::vector<std::shared_ptr<Sink>> sinks() const {
    std::lock_guard lock(mutex_);
    return sinks_;
  }
  // Each job's number, in the order the jobs sent their first event.
  std::vector<std::size_t> first_event_order() const {
    std::lock_guard lock(mutex_);
    return order_;
  }
  std::vector<std::thread::id> sending_threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  // Runs on whichever thread sends the event, and blocks that thread when it holds job 0. Both
  // lists keep only first appearances: events from jobs 0, 0, 1, 0 leave order_ as {0, 1}, and
  // threads_ gains an entry only for a thread not met before.
  void seen(std::size_t number) {
    std::unique_lock lock(mutex_);
    if (std::find(order_.begin(), order_.end(), number) == order_.end()) order_.push_back(number);
    if (std::find(threads_.begin(), threads_.end(), std::this_thread::get_id()) == threads_.end())
      threads_.push_back(std::this_thread::get_id());
    if (number != 0 || released_) return;
    held_ = true;
    held_cv_.notify_all();
    // The wait gives up the mutex while it sleeps; without that, begin_job() and release() would
    // block on it and the hold could never end.
    released_cv_.wait(lock, [&] { return released_; });
  }

  mutable std::mutex mutex_;
  std::condition_variable held_cv_;
  std::condition_variable released_cv_;
  bool held_ = false;
  bool released_ = false;
  std::vector<std::shared_ptr<Sink>> sinks_;
  std::vector<std::size_t> order_;
  std::vector<std::thread::id> threads_;
};

TEST(JobQueue, JobsStartedWhileOneRunsRunInOrderOnOneThread) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  HeldFirstJob jobs;
  RunningJobs running;
  constexpr std::size_t kJobs = 20;
  for (std::size_t i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(start_operation(jobs, running, {"copy", {t / "src/a.txt"}, t / ("dest" + std::to_string(i))}));
    // Waiting only after job 0 makes sure it is in the middle of its run before job 1 is started,
    // so jobs 1 to 19 all arrive while it is held.
    if (i == 0) jobs.wait_until_first_is_held();
  }
  EXPECT_TRUE(running.any());
  jobs.release();
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));

  std::vector<std::size_t> in_order(kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) in_order[i] = i;
  EXPECT_EQ(jobs.first_event_order(), in_order);
  EXPECT_EQ(jobs.sending_threads().size(), 1u);
  for (const auto& sink : jobs.sinks()) EXPECT_EQ(sink->finished(), std::vector<bool>{true});
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_TRUE(stdfs::exists(t / ("dest" + std::to_string(i)) + "/a.txt")) << i;
  EXPECT_FALSE(running.any());
}

TEST(JobQueue, AStopAskedForRightAfterTheStartsReachesTheQueuedJobs) {
  TempDir t;
  write_text(t / "src/a.txt", "a");
  HeldFirstJob jobs;
  // Declared after jobs, so it is destroyed first, while the object the sinks refer to still
  // exists.
  RunningJobs running;
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(start_operation(jobs, running, {"copy", {t / "src/a.txt"}, t / ("dest" + std::to_string(i))}));
    if (i == 0) jobs.wait_until_first_is_held();
  }
  // The stop comes while job 0 is still held in its first event, so none of the four can have
  // finished before it.
  running.request_stop();
  jobs.release();
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));

  const auto sinks = jobs.sinks();
  ASSERT_EQ(sinks.size(), 4u);
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    EXPECT_EQ(sinks[i]->finished(), std::vector<bool>{false}) << i;
    EXPECT_FALSE(stdfs::exists(t / ("dest" + std::to_string(i)))) << i;
  }
  // Starts at 1 because job 0 had already begun sending events when the stop came; the queued ones
  // log just these two lines.
  for (std::size_t i = 1; i < sinks.size(); ++i)
    EXPECT_EQ(sinks[i]->logs(), (Lines{"Operacion detenida por el usuario.", "Operacion completada. Exitos: 0, Errores: 0."}))
        << i;
  // The stop was for the jobs started before it: the next one runs.
  write_text(t / "src/b.txt", "b");
  // A new HeldFirstJob numbers its jobs from 0 again, so its only job would be held without the
  // early release().
  HeldFirstJob later;
  later.release();
  ASSERT_TRUE(start_operation(later, running, {"copy", {t / "src/b.txt"}, t / "after"}));
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(later.sinks().at(0)->finished(), std::vector<bool>{true});
}

}  // namespace
}  // namespace ondaria
