#pragma once
// Unicode helpers the back end needs on UTF-8 text; written by hand because
// they are a few lines each and the standard library has none of them.
#include <string>
#include <string_view>

namespace ondaria {

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing White_Space characters. Invalid UTF-8 is kept as it is.
std::string_view trim_unicode_white_space(std::string_view text);

// Adds one code point as UTF-8.
void append_utf8(std::string& out, char32_t c);

// Decodes bytes as UTF-8; each maximal invalid subpart becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The bytes as a person can read them whatever they are: well-formed UTF-8
// stays, every byte of an ill-formed stretch and every control character
// becomes "\xHH" (two capital hex digits).
std::string escape_for_display(std::string_view bytes);

// Number of characters, counting each invalid byte as one.
std::size_t count_characters(std::string_view utf8);

// Length of the text in UTF-16 code units, as Windows counts a path: two for
// a character beyond U+FFFF, one for each invalid stretch (its U+FFFD).
std::size_t count_utf16_units(std::string_view utf8);

}  // namespace ondaria
