#pragma once
// JSON values appended to a text being built, byte for byte as
// to_compact_text writes them, for the payloads a job sends per chunk.
#include <cstdint>
#include <string>
#include <string_view>

namespace ondaria {

// A quoted string: `"`, `\` and control characters escaped as the library
// escapes them, other text kept as it is, and each maximal ill-formed UTF-8
// stretch one U+FFFD (a Linux file name may hold any bytes).
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, std::uint64_t value);
// "0.0", "100.0", "33.33333333333333": the library's own digits; null when not finite.
void append_json_number(std::string& out, double value);
void append_json_bool(std::string& out, bool value);

}  // namespace ondaria
