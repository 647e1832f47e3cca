#pragma once
// The few threads that write a job's files and archive entries while the
// job's own thread walks on. Tasks are handed over in the walk's order and
// may end in any order; at most a few wait at a time, so what they hold
// (open files, the walk's folders) stays small however large the job.
// With no threads, each task runs on the caller's thread as it is handed over.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ops/job.hpp"

namespace ondaria {

class FileWorkers {
 public:
  static constexpr std::uint64_t kRunHereUpTo = std::uint64_t{1} << 20;
  // Told the worker's own chunk buffer.
  using Task = std::function<void(ChunkBuffer&)>;

  // `threads` 0: no threads; `inline_buffer` is then the buffer tasks get.
  FileWorkers(unsigned threads, ChunkBuffer& inline_buffer);
  // Waits for every task handed over, then ends the threads.
  ~FileWorkers();
  FileWorkers(const FileWorkers&) = delete;
  FileWorkers& operator=(const FileWorkers&) = delete;

  // Hands a task over that writes about `bytes`. While the queue is full, a
  // small task runs on the caller's thread at once; a larger one waits for
  // room. A task must not throw.
  void run(Task task, std::uint64_t bytes);
  // Waits until every task handed over so far has ended.
  void wait_all();
  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  ChunkBuffer& inline_buffer_;
  std::mutex mutex_;
  // Each is signalled only while someone waits on it: with files of a few
  // KiB, a wake-up per file would cost more than the file.
  std::condition_variable task_ready_;
  std::condition_variable room_;
  std::condition_variable idle_;
  std::size_t sleeping_workers_ = 0;
  bool waiting_for_room_ = false;
  std::size_t waiting_for_idle_ = 0;
  std::deque<Task> queue_;
  std::size_t busy_ = 0;  // tasks taken and not ended
  std::size_t queue_limit_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ondaria
