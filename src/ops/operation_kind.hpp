#pragma once
// The three operations a job can run.
#include <optional>
#include <string_view>

namespace ondaria {

enum class OperationKind { copy, move, extract };

// Exact, case-sensitive: "copy", "move", "extract".
std::optional<OperationKind> parse_operation_kind(std::string_view text);

}  // namespace ondaria
