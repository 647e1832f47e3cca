#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.hpp"

namespace ondaria {

Error os_error(int code) {
  // The system's own text names neither the limit nor what to do about it.
  if (code == EMFILE || code == ENFILE)
    return Error{std::string(kOpenFileLimitReached) + " (os error " + std::to_string(code) + ")", code};
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string description = text ? text : "Unknown error";
  while (!description.empty() && std::isspace(static_cast<unsigned char>(description.back()))) description.pop_back();
  return Error{description + " (os error " + std::to_string(code) + ")", code};
}

Error last_os_error() { return os_error(errno); }

}  // namespace ondaria
