#include <windows.h>

#include <string>

#include "platform/error.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {

Error os_error(int code) {
  // The system's own text names neither the limit nor what to do about it.
  if (code == ERROR_TOO_MANY_OPEN_FILES)
    return Error{std::string(kOpenFileLimitReached) + " (os error " + std::to_string(code) + ")", code};
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string description = length ? to_utf8({buffer, length}) : std::string("Unknown error");
  if (buffer) LocalFree(buffer);
  // The system's texts end in "\r\n" (sometimes after a blank).
  while (!description.empty() && (description.back() == ' ' || description.back() == '\t' ||
                                  description.back() == '\r' || description.back() == '\n'))
    description.pop_back();
  return Error{description + " (os error " + std::to_string(code) + ")", code};
}

Error last_os_error() { return os_error(static_cast<int>(GetLastError())); }

}  // namespace ondaria
