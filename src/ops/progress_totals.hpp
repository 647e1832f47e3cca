#pragma once
// What a job shares with its copy and extraction steps.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace ondaria {

enum class OperationKind { copy, move, extract };

// Exact, case-sensitive: "copy", "move", "extract".
std::optional<OperationKind> parse_operation_kind(std::string_view text);

struct ProgressTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t processed_bytes = 0;
  std::uint64_t files_done = 0;  // files and archive entries put in place
};

// a + b, stuck at 2^64 - 1 instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace ondaria
