#pragma once
// Which text an entry's stored name is in, when the entry does not say: the
// rule alone, no archive access.
#include <cstdint>
#include <string_view>

namespace ondaria {

enum class NameEncoding { utf8, cp437 };

// `stored` is the name's bytes as stored, for an entry that marks its name
// UTF-8 neither by general-purpose bit 11 nor by an Info-ZIP Unicode Path
// field (0x7075) whose checksum matches; `host` is the high byte of "version
// made by". Such a name is code page 437, as the format has it, except where
// archivers write the system's own encoding without marking it (zip in a C or
// POSIX locale, several macOS tools): from a Unix (3) or OS X (19) host, a name
// of well-formed UTF-8 with a byte beyond ASCII is UTF-8. Pure ASCII reads the
// same either way and is left to code page 437.
NameEncoding unmarked_name_encoding(std::string_view stored, std::uint8_t host);

}  // namespace ondaria
