#pragma once
// A count-down latch over a mutex and a condition variable. std::latch waits
// through the library's atomic waiting, which the MinGW cross-build's
// library can leave asleep for good (seen under Wine): tests that order
// threads use this one instead.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace ondaria::testing_support {

class Latch {
 public:
  explicit Latch(std::size_t count) : count_(count) {}
  void count_down() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return count_ == 0; });
  }
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
    reached_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::size_t count_;
};

}  // namespace ondaria::testing_support
