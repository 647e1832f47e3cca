#pragma once
// The main thread of ondaria-serve: one thread that runs the queued work in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "bridge/main_thread.hpp"

namespace ondaria {

class DispatcherThread : public MainThread {
 public:
  DispatcherThread();
  ~DispatcherThread() override;

 protected:
  void hand_over(std::function<void()> work) override;

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ondaria
