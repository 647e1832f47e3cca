#pragma once
// A request body read as JSON. Building a value, and copying one (an ordered
// object copies its members when it grows), recurses once per level: a body
// of a few hundred kilobytes nested tens of thousands of levels deep would
// run a thread out of stack. Such a body is refused before any value is made.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ipc/records.hpp"

namespace ondaria {

// Far beyond anything the page sends, far below what a thread's stack holds.
inline constexpr std::size_t kMaxJsonDepth = 512;

enum class JsonBodyError { malformed, too_deep };

std::expected<Json, JsonBodyError> parse_json_body(std::string_view text);

// The text a refused body is answered with.
std::string json_body_error_text(JsonBodyError error);

}  // namespace ondaria
