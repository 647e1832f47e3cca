#include "ops/job_control.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ondaria {
namespace {

std::mutex active_mutex;
std::condition_variable none_active;
int active = 0;  // jobs running or waiting for their turn

// Jobs are numbered as they start; a request to stop reaches every job whose
// number is below the count at the time of the request.
std::atomic<std::uint64_t> started{0};
std::atomic<std::uint64_t> stop_below{0};
thread_local std::uint64_t current_job = UINT64_MAX;

}  // namespace

bool job_running() {
  std::lock_guard lock(active_mutex);
  return active > 0;
}

void request_stop() {
  const std::uint64_t now = started.load();
  std::uint64_t before = stop_below.load();
  // Only ever raised: an older request arriving late must not undo a newer one.
  while (before < now && !stop_below.compare_exchange_weak(before, now)) {
  }
}

Error stopped_error() { return plain_error(std::string(kStoppedLine)); }

bool wait_for_no_job(std::chrono::milliseconds limit) {
  std::unique_lock lock(active_mutex);
  return none_active.wait_for(lock, limit, [] { return active == 0; });
}

JobAdmission::JobAdmission() {
  std::lock_guard lock(active_mutex);
  ++active;
  number_ = started.fetch_add(1);
}

JobAdmission::JobAdmission(JobAdmission&& other) noexcept : number_(other.number_), owned_(other.owned_) {
  other.owned_ = false;
}

JobAdmission::~JobAdmission() {
  if (!owned_) return;
  std::lock_guard lock(active_mutex);
  if (--active == 0) none_active.notify_all();
}

JobScope::JobScope(JobAdmission admission) : admission_(std::move(admission)) { current_job = admission_.number_; }

JobScope::~JobScope() { current_job = UINT64_MAX; }

bool stop_requested() {
  return current_job != UINT64_MAX && current_job < stop_below.load(std::memory_order_relaxed);
}

}  // namespace ondaria
