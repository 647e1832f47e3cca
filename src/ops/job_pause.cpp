/*
 * Parks threads on a condition variable shared with the caller awaiting them, hence notify_all.
 */
#include "ops/job_pause.hpp"

namespace ondaria {

void JobPause::pause() {
  std::lock_guard lock(mutex_);
  paused_.store(true, std::memory_order_release);
  changed_.notify_all();
}

void JobPause::resume() {
  std::lock_guard lock(mutex_);
  // Changed under the mutex: a thread between testing paused() and going to sleep would otherwise
  // miss this wake-up and stay held.
  paused_.store(false, std::memory_order_release);
  changed_.notify_all();
}

void JobPause::hold(const std::stop_token& stop) {
  if (!paused()) return;
  std::unique_lock lock(mutex_);
  ++holding_;
  changed_.notify_all();
  changed_.wait(lock, stop, [this] { return !paused(); });
  --holding_;
}

void JobPause::wait_until_holding(std::size_t threads) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return holding_ >= threads; });
}

}  // namespace ondaria
