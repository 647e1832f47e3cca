#include "zip/entry_name_encoding.hpp"

#include <algorithm>

#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

// Hosts whose names are UTF-8 in practice. DOS, OS/2 and Windows hosts (0, 6,
// 10, 14) use an OEM code page, classic Mac OS (7) Mac Roman: a name from them
// that happens to be valid UTF-8 is still code page 437.
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostOsX = 19;

bool beyond_ascii(std::string_view bytes) {
  return std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Decoding replaces every ill-formed stretch (overlong forms, surrogates, cut
// sequences, stray bytes) with U+FFFD, which is never those same bytes: only
// well-formed UTF-8 comes back unchanged.
bool well_formed_utf8(std::string_view bytes) { return decode_utf8_lossy(bytes) == bytes; }

}  // namespace

NameEncoding unmarked_name_encoding(std::string_view stored, std::uint8_t host) {
  if (host != kHostUnix && host != kHostOsX) return NameEncoding::cp437;
  return beyond_ascii(stored) && well_formed_utf8(stored) ? NameEncoding::utf8 : NameEncoding::cp437;
}

}  // namespace ondaria
