// The worker pool on its own: while its queue is full, a small task is done
// on the caller's thread at once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ops/file_workers.hpp"
#include "support/latch.hpp"

namespace ondaria {
namespace {

using testing_support::Latch;

TEST(FileWorkers, AFullQueueRunsASmallTaskOnTheCallersThread) {
  ChunkBuffer callers_buffer;
  FileWorkers workers(1, callers_buffer);
  Latch worker_busy(1);
  Latch let_go(1);
  std::mutex mutex;
  std::vector<std::thread::id> ran_on;
  const auto record = [&](ChunkBuffer&) {
    std::lock_guard lock(mutex);
    ran_on.push_back(std::this_thread::get_id());
  };

  // The one worker is held in its first task; the next four fill the queue.
  workers.run(
      [&](ChunkBuffer&) {
        worker_busy.count_down();
        let_go.wait();
      },
      1);
  worker_busy.wait();
  for (int i = 0; i < 4; ++i) workers.run(record, 1);

  // Small: done before run returns, on this thread, with the caller's buffer.
  const ChunkBuffer* buffer_used = nullptr;
  workers.run(
      [&](ChunkBuffer& buffer) {
        buffer_used = &buffer;
        record(buffer);
      },
      FileWorkers::kRunHereUpTo);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(ran_on.size(), 1u);
    EXPECT_EQ(ran_on[0], std::this_thread::get_id());
  }
  EXPECT_EQ(buffer_used, &callers_buffer);

  let_go.count_down();
  workers.wait_all();
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran_on.size(), 5u);
}

}  // namespace
}  // namespace ondaria
