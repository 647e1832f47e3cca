// A flood of starts while a job runs costs no thread per waiting job.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/running_jobs.hpp"
#include "app/start_operation.hpp"
#include "ops/job_control.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

std::size_t threads_of_this_process() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Every job reports here; the first event of all is held until release().
class HeldJobs : public JobEvents, public EventSink, public std::enable_shared_from_this<HeldJobs> {
 public:
  AppHandle begin_job(std::string_view, std::string_view) override { return AppHandle(shared_from_this()); }
  OperationState operation_state() const override { return {}; }
  void emit(std::string_view, std::string) override {
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST(JobQueuePosix, TwoHundredWaitingJobsAddNoThread) {
  testing_support::TempDir t;
  testing_support::write_text(t / "src/a.txt", "a");
  auto jobs = std::make_shared<HeldJobs>();
  RunningJobs running;
  ASSERT_TRUE(start_operation(*jobs, running, {"copy", {t / "src/a.txt"}, t / "dest"}));
  jobs->wait_until_held();
  // Counted with the running job's thread there (and whatever a sanitizer
  // starts beside the first thread): the waiting jobs add none.
  const std::size_t running_one = threads_of_this_process();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(start_operation(*jobs, running, {"copy", {t / "src/a.txt"}, t / "dest"}));
  EXPECT_LE(threads_of_this_process(), running_one);
  running.request_stop();
  jobs->release();
  EXPECT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace ondaria
