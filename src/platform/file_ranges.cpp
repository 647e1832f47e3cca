/*
 * Turns the allocated ranges or seek results a system reports into one non-empty range of data, or
 * nothing, without keeping state.
 */
#include "platform/file_ranges.hpp"

#include <algorithm>

namespace ondaria::fs {

std::optional<ByteRange> first_data_from(std::span<const ByteRange> allocated, std::uint64_t from,
                                         std::uint64_t length) {
  std::optional<ByteRange> first;
  for (const ByteRange& range : allocated) {
    // Saturating, so a range said to run past 2^64 cannot wrap to before its start.
    const std::uint64_t range_end = range.length > UINT64_MAX - range.offset ? UINT64_MAX : range.end();
    // With from 5000 and length 10000, a range of 8192 bytes at 4096 becomes 5000 bytes at 5000.
    const std::uint64_t start = std::max(range.offset, from);
    const std::uint64_t stop = std::min(range_end, length);
    // Also keeps the unsigned stop - start below from wrapping.
    if (start >= stop) continue;
    if (!first || start < first->offset) first = ByteRange{start, stop - start};
  }
  return first;
}

std::optional<ByteRange> data_between(std::uint64_t data_at, std::uint64_t hole_at, std::uint64_t length) {
  // A caller without a length passes UINT64_MAX, so hole_at alone decides.
  const std::uint64_t stop = std::min(hole_at, length);
  if (data_at >= stop) return std::nullopt;
  return ByteRange{data_at, stop - data_at};
}

}  // namespace ondaria::fs
