#pragma once
// UTF-8 <-> UTF-16 at the Windows system boundary. Paths live as UTF-8 text
// everywhere else. Ill-formed input (bad UTF-8 bytes, lone surrogates) becomes
// U+FFFD rather than failing: a name the system gives back is always shown.
#include <string>
#include <string_view>

namespace ondaria {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace ondaria
