#pragma once
// Which text an entry's stored name is in, when the entry does not say: the
// rule alone, no archive access.
#include <cstdint>
#include <string_view>

#include "text/oem_code_pages.hpp"

namespace ondaria {

enum class NameEncoding { utf8, cp437, cp850 };

NameEncoding name_encoding_of(OemCodePage page);

// `stored` is the name's bytes as stored, for an entry that marks its name
// UTF-8 neither by general-purpose bit 11 nor by an Info-ZIP Unicode Path
// field (0x7075) whose checksum matches; `host` is the high byte of "version
// made by"; `users_page` the OEM code page of the user's system.
//
// DOS, OS/2 and Windows archivers (hosts 0, 6, 10, 14) write such names in
// the OEM code page of the system they ran on and say nothing of which. The
// host byte cannot tell a DOS archive from a Windows one (Windows archivers
// write 0 too), so these are read in the user's page: the archives a user
// meets come mostly from systems set up like theirs. An archive from any
// other host keeps the format's code page 437, except where archivers write
// the system's own encoding without marking it (zip in a C or POSIX locale,
// several macOS tools): from a Unix (3) or OS X (19) host, a name of
// well-formed UTF-8 with a byte beyond ASCII is UTF-8. Pure ASCII reads the
// same in every one of them and is left to code page 437.
NameEncoding unmarked_name_encoding(std::string_view stored, std::uint8_t host, OemCodePage users_page);

}  // namespace ondaria
