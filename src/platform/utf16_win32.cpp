/*
 * Converts between UTF-8 and UTF-16 by calling the system twice: once without a buffer to learn
 * the length, then to fill a string of exactly that size.
 */
#include "platform/utf16_win32.hpp"

#include <windows.h>

#include <climits>

namespace ondaria {

// Flags 0 (no *_ERR_INVALID_CHARS): the system substitutes U+FFFD for ill-formed input.
std::wstring to_utf16(std::string_view utf8) {
  // The system takes the length as an int and treats zero as an error, so empty input and input
  // above INT_MAX both give an empty string.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int in = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int in = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace ondaria
