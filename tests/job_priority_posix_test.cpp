// A job's thread gives way to the window when the processor is full; the
// window's own threads (the caller here) keep their share.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/start_operation.hpp"
#include "ipc/operation_state.hpp"
#include "ops/job_control.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

int niceness_of_this_thread() {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  EXPECT_EQ(errno, 0);
  return value;
}

// Notes the niceness of whichever thread sends each event.
class NicenessSink : public EventSink {
 public:
  void emit(std::string_view, std::string) override {
    const int value = niceness_of_this_thread();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = value;
    if (value != *first_) mixed_ = true;
  }
  std::optional<int> first() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }
  bool mixed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixed_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<int> first_;
  bool mixed_ = false;
};

class OneSinkJobs : public JobEvents {
 public:
  explicit OneSinkJobs(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}
  AppHandle begin_job(std::string_view) override { return AppHandle{sink_}; }
  OperationState operation_state() const override { return {}; }

 private:
  std::shared_ptr<EventSink> sink_;
};

TEST(JobPriority, TheJobsThreadGivesWayAndTheCallersKeepsItsShare) {
  TempDir t;
  write_text(t / "origen/a.txt", "uno");
  const int caller_before = niceness_of_this_thread();
  ASSERT_LT(caller_before, 10) << "the test must start below the job's niceness";
  auto sink = std::make_shared<NicenessSink>();
  OneSinkJobs jobs(sink);
  ASSERT_TRUE(start_operation(jobs, OperationRequest{"copy", {t / "origen"}, t / "destino"}).has_value());
  ASSERT_TRUE(wait_for_no_job(std::chrono::seconds(20)));
  ASSERT_TRUE(sink->first().has_value());
  EXPECT_EQ(*sink->first(), 10);
  EXPECT_FALSE(sink->mixed());
  // Only the job's thread: a whole process lowered would slow the window too.
  EXPECT_EQ(niceness_of_this_thread(), caller_before);
}

}  // namespace
}  // namespace ondaria
