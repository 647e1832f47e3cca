/*
 * Callers queue work for one thread and block until it has run, getting any exception it threw.
 */
#include "bridge/dispatcher_thread.hpp"

#include <future>

namespace ondaria {

DispatcherThread::DispatcherThread() : thread_([this] { loop(); }) {}

DispatcherThread::~DispatcherThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  thread_.join();
}

void DispatcherThread::hand_over(std::function<void()> work) {
  // Queuing from the loop's own thread would wait on itself forever.
  if (std::this_thread::get_id() == thread_.get_id()) return work();
  std::packaged_task<void()> task(std::move(work));
  auto done = task.get_future();
  {
    std::lock_guard lock(mutex_);
    // The reference stays valid because done.get() below outwaits the task.
    queue_.emplace_back([&task] { task(); });
  }
  ready_.notify_one();
  done.get();
}

void DispatcherThread::loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping still drains the queue, so no blocked caller is stranded.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace ondaria
