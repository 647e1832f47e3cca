#pragma once
// Where a file keeps its data, as plain ranges of bytes, and how the answers
// each system gives about it are read. Pure, so that the same decisions are
// tested on every system.
#include <cstdint>
#include <optional>
#include <span>

namespace ondaria::fs {

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t end() const { return offset + length; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Only a file with fewer bytes given to it on disk than it is long can hold
// a hole; any other file is copied whole, as if holes did not exist.
inline bool may_hold_holes(std::uint64_t length, std::uint64_t allocated) { return allocated < length; }

// The first data at or after `from`, cut to end before `length`, among the
// ranges a system says are allocated (in any order, empty ones included,
// possibly starting before `from` or running past the end, as whole
// clusters do). Nothing when only a hole is left.
std::optional<ByteRange> first_data_from(std::span<const ByteRange> allocated, std::uint64_t from,
                                         std::uint64_t length);

// The data a seek for data and then for a hole found: [data_at, hole_at),
// cut to the length; nothing when that is empty (the file shrank between
// the two seeks).
std::optional<ByteRange> data_between(std::uint64_t data_at, std::uint64_t hole_at, std::uint64_t length);

}  // namespace ondaria::fs
