// Pausing reaches the running job and every job waiting when it was asked;
// a job queued later starts unpaused; a stop ends a paused job's wait.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "app/running_jobs.hpp"
#include "ops/job_pause.hpp"

namespace ondaria {
namespace {

// Stands in for the job runner: notes whether each job (by its destination)
// was paused when it began; the job "first" runs until released.
class StandIn {
 public:
  RunningJobs::JobRunner runner() {
    return [this](AppHandle, OperationRequest request, std::stop_token, std::shared_ptr<JobPause> pause) {
      std::unique_lock lock(mutex_);
      paused_at_start_[request.destination] = pause->paused();
      pauses_[request.destination] = pause;
      changed_.notify_all();
      if (request.destination == "first") changed_.wait(lock, [this] { return released_; });
    };
  }
  void wait_for_first() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pauses_.contains("first"); });
  }
  void release_first() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::map<std::string, bool> paused_at_start() {
    std::lock_guard lock(mutex_);
    return paused_at_start_;
  }
  std::shared_ptr<JobPause> pause_of(const std::string& job) {
    std::lock_guard lock(mutex_);
    return pauses_.at(job);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, bool> paused_at_start_;
  std::map<std::string, std::shared_ptr<JobPause>> pauses_;
};

OperationRequest to(const std::string& destination) { return {"copy", {"/origen"}, destination}; }

TEST(JobPauseQueue, APauseReachesTheRunningJobAndThoseWaitingOnly) {
  StandIn stand_in;
  RunningJobs running(stand_in.runner());
  EXPECT_FALSE(running.paused());
  running.pause();  // none runs: nothing to pause, and nothing kept for later
  EXPECT_FALSE(running.paused());

  ASSERT_TRUE(running.queue(AppHandle(), to("first")));
  stand_in.wait_for_first();
  ASSERT_TRUE(running.queue(AppHandle(), to("waiting")));
  running.pause();
  EXPECT_TRUE(running.paused());
  EXPECT_TRUE(stand_in.pause_of("first")->paused());
  // Paused is still running: the window asks before closing over it as over any other.
  EXPECT_TRUE(running.any());
  ASSERT_TRUE(running.queue(AppHandle(), to("later")));
  stand_in.release_first();
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));

  EXPECT_EQ(stand_in.paused_at_start(),
            (std::map<std::string, bool>{{"first", false}, {"waiting", true}, {"later", false}}));
  EXPECT_FALSE(running.paused()) << "none runs";
}

TEST(JobPauseQueue, AResumeLiftsThePauseOfTheRunningJobAndThoseWaiting) {
  StandIn stand_in;
  RunningJobs running(stand_in.runner());
  ASSERT_TRUE(running.queue(AppHandle(), to("first")));
  stand_in.wait_for_first();
  ASSERT_TRUE(running.queue(AppHandle(), to("waiting")));
  running.pause();
  running.resume();
  EXPECT_FALSE(running.paused());
  EXPECT_FALSE(stand_in.pause_of("first")->paused());
  stand_in.release_first();
  ASSERT_TRUE(running.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(stand_in.paused_at_start(), (std::map<std::string, bool>{{"first", false}, {"waiting", false}}));
}

// The hold itself: one thread held until a resume, another until its stop.
TEST(JobPauseHold, AHoldEndsOnResumeOrOnStop) {
  for (const bool by_stop : {false, true}) {
    JobPause pause;
    pause.pause();
    std::stop_source stop;
    std::thread held([&] { pause.hold(stop.get_token()); });
    pause.wait_until_holding(1);
    if (by_stop)
      stop.request_stop();
    else
      pause.resume();
    held.join();  // a hold that did not end would hang here
    EXPECT_EQ(pause.paused(), by_stop) << "a stop ends the wait, not the pause";
  }
  JobPause never_paused;
  never_paused.hold(std::stop_token());  // returns at once
}

}  // namespace
}  // namespace ondaria
