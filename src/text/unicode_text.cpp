/*
 * Walks UTF-8 text one character at a time, whatever bytes it holds. Every walk goes through
 * decode_at(), whose length is at least 1 even for ill-formed input, so each loop moves forward
 * and ends. What differs is what a caller does with an invalid stretch: trimming stops at it,
 * lossy decoding replaces it, counting takes it as one and display escapes its bytes.
 */
#include "text/unicode_text.hpp"

#include <cstdint>

namespace ondaria {
namespace {

// Length of the well-formed sequence starting at i, or the length of the
// maximal subpart to replace (negative).
struct Decoded {
  char32_t code;
  std::size_t length;
  // Callers must test this and not the code: a U+FFFD really written in the text is valid, with
  // length 3.
  bool valid;
};

// Needs i < s.size(), as the first byte is read unchecked.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1, true};
  std::size_t need;
  char32_t code;
  // Narrowed below to refuse overlong forms (after E0 and F0), surrogates (after ED) and codes
  // past U+10FFFF (after F4). ED A0 80 thus fails at its second byte and gives three invalid
  // stretches of one byte.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) { need = 1; code = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2; code = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3; code = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {0xFFFD, k, false};
    const unsigned char t = b(i + k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // The byte that does not fit is left out of the length and decoded afresh: E2 82 41 gives an
    // invalid stretch of 2, then "A".
    if (t < min || t > max) return {0xFFFD, k, false};
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = (code << 6) | (t & 0x3F);
  }
  return {code, need + 1, true};
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) out += static_cast<char>(c);
  else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
  else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!d.valid || !is_unicode_white_space(d.code)) break;
    begin += d.length;
  }
  // Found by scanning forward, since decode_at() needs the first byte of a character. For " a  b "
  // begin is 1 and end stops at 5, keeping the inner spaces.
  std::size_t end = begin;  // end of the last character that is not white space
  for (std::size_t i = begin; i < text.size();) {
    const Decoded d = decode_at(text, i);
    i += d.length;
    if (!d.valid || !is_unicode_white_space(d.code)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a single invalid byte grows to the three of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode_at(bytes, i);
    if (d.valid) out.append(bytes.substr(i, d.length));
    else append_utf8(out, 0xFFFD);
    i += d.length;
  }
  return out;
}

std::size_t count_characters(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) i += decode_at(utf8, i).length;
  return n;
}

std::size_t count_utf16_units(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = decode_at(utf8, i);
    // Four bytes mean a code from U+10000 up, which UTF-16 writes as a surrogate pair.
    n += d.valid && d.length == 4 ? 2 : 1;
    i += d.length;
  }
  return n;
}

std::string escape_for_display(std::string_view bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  const auto escape = [&out, &kHex](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode_at(bytes, i);
    if (!d.valid) {
      // Byte by byte, so the original values stay readable: E2 82 41 shows as "\xE2\x82A".
      for (std::size_t k = 0; k < d.length; ++k) escape(static_cast<unsigned char>(bytes[i + k]));
    } else if (d.code < 0x20 || d.code == 0x7F) {
      escape(static_cast<unsigned char>(d.code));
    } else {
      out.append(bytes.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

}  // namespace ondaria
