#pragma once
// The byte and file counts a job keeps as it goes: counted by every thread
// working for the job, read whole for each progress event.
#include <atomic>
#include <cstdint>
#include <limits>

namespace ondaria {

// The counts at one moment.
struct ProgressTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t processed_bytes = 0;
  std::uint64_t files_done = 0;  // files and archive entries put in place
  std::uint64_t total_files = 0;  // files and archive entries the size pass found to put in place
  // Files left as they were under "skip": done for the bar (their bytes are
  // in processed_bytes), written by no one.
  std::uint64_t kept_files = 0;
  std::uint64_t kept_bytes = 0;
  // Files read back and found as their sources (their second pass is in
  // processed_bytes too).
  std::uint64_t verified_files = 0;
  std::uint64_t verified_bytes = 0;
  std::uint64_t written_bytes() const { return processed_bytes - kept_bytes - verified_bytes; }
};

// a + b, stuck at 2^64 - 1 instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// The job's own counts. Relaxed: each count is exact, and an event may show
// one count a moment older than another, which no bar can tell.
class JobCounters {
 public:
  void set_totals(std::uint64_t bytes, std::uint64_t files) {
    total_bytes_.store(bytes, std::memory_order_relaxed);
    total_files_.store(files, std::memory_order_relaxed);
  }
  void add_processed(std::uint64_t bytes) { processed_bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  void file_done() { files_done_.fetch_add(1, std::memory_order_relaxed); }
  // A file kept as it was: its bytes count as processed.
  void kept(std::uint64_t bytes) {
    kept_files_.fetch_add(1, std::memory_order_relaxed);
    kept_bytes_.fetch_add(bytes, std::memory_order_relaxed);
    processed_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Bytes read back to check a file written: counted for the bar, not as written.
  void add_verified(std::uint64_t bytes) {
    verified_bytes_.fetch_add(bytes, std::memory_order_relaxed);
    processed_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  void file_verified() { verified_files_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t kept_files() const { return kept_files_.load(std::memory_order_relaxed); }
  ProgressTotals now() const {
    return ProgressTotals{total_bytes_.load(std::memory_order_relaxed),
                          processed_bytes_.load(std::memory_order_relaxed),
                          files_done_.load(std::memory_order_relaxed),
                          total_files_.load(std::memory_order_relaxed),
                          kept_files_.load(std::memory_order_relaxed),
                          kept_bytes_.load(std::memory_order_relaxed),
                          verified_files_.load(std::memory_order_relaxed),
                          verified_bytes_.load(std::memory_order_relaxed)};
  }

 private:
  std::atomic<std::uint64_t> total_bytes_{0};
  std::atomic<std::uint64_t> processed_bytes_{0};
  std::atomic<std::uint64_t> files_done_{0};
  std::atomic<std::uint64_t> total_files_{0};
  std::atomic<std::uint64_t> kept_files_{0};
  std::atomic<std::uint64_t> kept_bytes_{0};
  std::atomic<std::uint64_t> verified_files_{0};
  std::atomic<std::uint64_t> verified_bytes_{0};
};

}  // namespace ondaria
