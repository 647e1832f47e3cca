#include "ipc/json_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace ondaria {
namespace {

unsigned char byte_at(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// Copied as it is: printable ASCII but the quote and the backslash. A
// table, since this is asked of every byte of every path.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

struct Utf8Step {
  std::size_t length;  // bytes from where it began that belong together
  bool well_formed;
};

// One sequence from a byte at or above 0x80: its length when well formed,
// else the length of its longest prefix that could have begun one (at least 1),
// which becomes one U+FFFD.
Utf8Step utf8_step(std::string_view text, std::size_t at) {
  const unsigned char lead = byte_at(text, at);
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range; later ones are always 80..BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length < need && at + length < text.size(); ++length) {
    const unsigned char next = byte_at(text, at + length);
    if (next < low || next > high) return {length, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, length == need};
}

}  // namespace

// By hand: a job sends a payload per chunk, and a library value for each cost most of a small file's time.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t kept_from = 0;  // the start of the bytes copied as they are
  std::size_t at = 0;
  const auto replace = [&](std::string_view with, std::size_t length) {
    out.append(text.substr(kept_from, at - kept_from));
    out.append(with);
    at += length;
    kept_from = at;
  };
  while (at < text.size()) {
    // Most of a path is printable ASCII: it is skipped over in a tight loop.
    while (at < text.size() && kPlain[byte_at(text, at)]) ++at;
    if (at == text.size()) break;
    const unsigned char c = byte_at(text, at);
    if (c >= 0x80) {
      const Utf8Step step = utf8_step(text, at);
      if (step.well_formed)
        at += step.length;
      else
        replace("\xEF\xBF\xBD", step.length);
      continue;
    }
    switch (c) {
      case '"': replace("\\\"", 1); continue;
      case '\\': replace("\\\\", 1); continue;
      case '\b': replace("\\b", 1); continue;
      case '\t': replace("\\t", 1); continue;
      case '\n': replace("\\n", 1); continue;
      case '\f': replace("\\f", 1); continue;
      case '\r': replace("\\r", 1); continue;
      default: break;
    }
    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};  // the other control characters
    replace(std::string_view(escaped, sizeof escaped), 1);
  }
  out.append(text.substr(kept_from));
  out.push_back('"');
}

void append_json_number(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The library's serialiser writes a double with this routine; the shortest
  // form (std::to_chars) differs from it in a digit now and then.
  std::array<char, 64> digits;
  char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), end);
}

void append_json_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

}  // namespace ondaria
