#include "zip/entry_name_encoding.hpp"

#include <algorithm>

#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

// Hosts whose names are UTF-8 in practice, and those that use an OEM code
// page. A name from the latter that happens to be valid UTF-8 is still in
// that page; classic Mac OS (7) used Mac Roman, for which the format's 437
// is as near as any.
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostOsX = 19;
constexpr std::uint8_t kOemHosts[] = {0, 6, 10, 14};  // FAT, OS/2 HPFS, NTFS, VFAT

bool beyond_ascii(std::string_view bytes) {
  return std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Decoding replaces every ill-formed stretch (overlong forms, surrogates, cut
// sequences, stray bytes) with U+FFFD, which is never those same bytes: only
// well-formed UTF-8 comes back unchanged.
bool well_formed_utf8(std::string_view bytes) { return decode_utf8_lossy(bytes) == bytes; }

}  // namespace

NameEncoding name_encoding_of(OemCodePage page) {
  return page == OemCodePage::cp850 ? NameEncoding::cp850 : NameEncoding::cp437;
}

NameEncoding unmarked_name_encoding(std::string_view stored, std::uint8_t host, OemCodePage users_page) {
  if (std::ranges::find(kOemHosts, host) != std::end(kOemHosts)) return name_encoding_of(users_page);
  if (host != kHostUnix && host != kHostOsX) return NameEncoding::cp437;
  return beyond_ascii(stored) && well_formed_utf8(stored) ? NameEncoding::utf8 : NameEncoding::cp437;
}

}  // namespace ondaria
