#pragma once
// A job's pause, held beside its stop by whoever started it: every thread
// of the job meets it at its checks between chunks and files and waits
// there, its files still open, until the job is resumed or stopped.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace ondaria {

class JobPause {
 public:
  void pause();
  void resume();
  bool paused() const { return paused_.load(std::memory_order_acquire); }

  // Waits while the job is paused; a stop requested meanwhile ends the wait.
  // Cheap when not paused: it is met before every chunk.
  void hold(const std::stop_token& stop);

  // Waits until at least `threads` threads are held, so that a caller can
  // act while the job is known to be still; the pause may come later.
  void wait_until_holding(std::size_t threads);

 private:
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t holding_ = 0;
};

}  // namespace ondaria
