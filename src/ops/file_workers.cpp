#include "ops/file_workers.hpp"

#include <memory>

#include "platform/read_back.hpp"
#include "platform/thread_priority.hpp"

namespace ondaria {

std::span<std::byte> ChunkBuffer::get() {
  constexpr std::size_t kChunk = 1048576;
  // Aligned as reads past the system's cache want it (read_back.hpp).
  constexpr std::size_t kAlign = fs::kReadBackAlignment;
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::byte[]>(kChunk + kAlign);
  void* start = bytes_.get();
  std::size_t space = kChunk + kAlign;
  std::align(kAlign, kChunk, start, space);
  return {static_cast<std::byte*>(start), kChunk};
}

FileWorkers::FileWorkers(unsigned threads, ChunkBuffer& inline_buffer) : inline_buffer_(inline_buffer) {
  // Enough waiting that no worker idles while the walk lists the next
  // folder, few enough that the open files they hold stay a handful.
  queue_limit_ = std::size_t{threads} * 4;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads (none: the caller's own) still do every task
    }
  }
}

FileWorkers::~FileWorkers() {
  wait_all();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  task_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FileWorkers::run(Task task, std::uint64_t bytes) {
  if (threads_.empty()) {
    task(inline_buffer_);
    return;
  }
  std::unique_lock lock(mutex_);
  if (queue_.size() >= queue_limit_) {
    // A small task is done here rather than waited for: waking the caller
    // for each place freed cost a pair of thread switches per small file,
    // more than the file. A large one would keep the walk from feeding the
    // workers for its whole length, so it waits.
    if (bytes <= kRunHereUpTo) {
      lock.unlock();
      task(inline_buffer_);
      return;
    }
    waiting_for_room_ = true;
    room_.wait(lock, [this] { return queue_.size() < queue_limit_; });
    waiting_for_room_ = false;
  }
  queue_.push_back(std::move(task));
  const bool wake = sleeping_workers_ > 0;
  lock.unlock();
  if (wake) task_ready_.notify_one();
}

void FileWorkers::wait_all() {
  std::unique_lock lock(mutex_);
  ++waiting_for_idle_;
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  --waiting_for_idle_;
}

void FileWorkers::work() {
  // As the job's own thread: the window stays responsive while files are written.
  yield_processor_to_the_window();
  ChunkBuffer buffer;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty() && !ending_) {
      ++sleeping_workers_;
      task_ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      --sleeping_workers_;
    }
    if (queue_.empty()) return;  // ending, and nothing left
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    const bool room = waiting_for_room_;
    lock.unlock();
    if (room) room_.notify_one();
    task(buffer);
    task = nullptr;  // what it held goes before the job hears it ended
    lock.lock();
    --busy_;
    if (waiting_for_idle_ > 0 && queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace ondaria
