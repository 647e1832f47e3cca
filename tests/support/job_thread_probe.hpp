#pragma once
// Starts a real job through start_operation and reads a value (such as the
// thread's priority) on whichever thread sends the job's events.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/start_operation.hpp"
#include "ops/job_control.hpp"
#include "ops/operation_state.hpp"

namespace ondaria::testing_support {

// The values read on the job's thread: the first one, and whether any differed.
struct JobThreadReading {
  std::optional<int> first;
  bool mixed = false;
};

inline JobThreadReading read_on_job_thread(const OperationRequest& request, std::function<int()> read) {
  struct Sink : EventSink {
    std::function<int()> read;
    std::mutex mutex;
    JobThreadReading reading;
    void emit(std::string_view, std::string) override {
      const int value = read();
      std::lock_guard<std::mutex> lock(mutex);
      if (!reading.first) reading.first = value;
      if (value != *reading.first) reading.mixed = true;
    }
  };
  struct Jobs : JobEvents {
    std::shared_ptr<Sink> sink;
    AppHandle begin_job(std::string_view, std::string_view) override { return AppHandle{sink}; }
    OperationState operation_state() const override { return {}; }
  };
  auto sink = std::make_shared<Sink>();
  sink->read = std::move(read);
  Jobs jobs;
  jobs.sink = sink;
  RunningJobs running;
  if (!start_operation(jobs, running, request).has_value() || !running.wait_until_idle(std::chrono::seconds(20))) return {};
  std::lock_guard<std::mutex> lock(sink->mutex);
  return sink->reading;
}

}  // namespace ondaria::testing_support
