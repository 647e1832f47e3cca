#pragma once
// The byte and file counts a job keeps as it goes.
#include <cstdint>
#include <limits>

namespace ondaria {

struct ProgressTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t processed_bytes = 0;
  std::uint64_t files_done = 0;  // files and archive entries put in place
  std::uint64_t total_files = 0;  // files and archive entries the size pass found to put in place
  // Files left as they were under "skip": done for the bar (their bytes are
  // in processed_bytes), written by no one.
  std::uint64_t kept_files = 0;
  std::uint64_t kept_bytes = 0;
  std::uint64_t written_bytes() const { return processed_bytes - kept_bytes; }
};

// a + b, stuck at 2^64 - 1 instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace ondaria
