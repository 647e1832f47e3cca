/*
 * Maps an operation's text to its enum value by exact comparison; other text, including empty,
 * gives nullopt.
 */
#include "ops/operation_kind.hpp"

namespace ondaria {

std::optional<OperationKind> parse_operation_kind(std::string_view text) {
  if (text == "copy") return OperationKind::copy;
  if (text == "move") return OperationKind::move;
  if (text == "extract") return OperationKind::extract;
  return std::nullopt;
}

}  // namespace ondaria
