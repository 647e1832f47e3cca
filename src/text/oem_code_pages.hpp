#pragma once
// The OEM code pages names in ZIP archives from DOS and Windows are written
// in, and which one goes with a language. Tables of our own: the Windows
// build has no iconv, and two pages of 128 letters need no library.
#include <optional>
#include <string>
#include <string_view>

namespace ondaria {

enum class OemCodePage { cp437, cp850 };

// The bytes as UTF-8. Below 0x80 both pages are ASCII, except that the
// control codes and 0x7F read as the PC's graphic characters (a name holds
// no control code): the same reading libzip gives code page 437.
std::string decode_oem(std::string_view bytes, OemCodePage page);

// A system's OEM code page by its number (what Windows answers); nothing
// for a page without a table here.
std::optional<OemCodePage> oem_code_page_numbered(unsigned number);

// The OEM code page Windows gives a user of this POSIX locale name
// ("es_ES.UTF-8", "de_CH@euro", "C"): 850 for the Western European
// languages and for British and Irish English, 437 for any other.
OemCodePage oem_code_page_for_locale(std::string_view locale_name);

// The locale that decides the character set, by POSIX precedence: the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty; "" when none is.
std::string_view character_locale(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace ondaria
