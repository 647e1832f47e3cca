#pragma once
// One error value shared by every layer: the text the user will read and, for
// failures of a system call, the operating system's code.
#include <expected>
#include <string>

namespace ondaria {

// The failures callers act on, told apart by kind, never by their text.
enum class ErrorKind {
  other,
  target_exists,   // something stands at a target that was not to be replaced
  target_is_link,  // a target that is a link, never written through
  source_changed,  // a source no longer what its listing showed
};

struct Error {
  std::string text;
  int os_code = 0;  // 0 when the failure did not come from the operating system
  ErrorKind kind = ErrorKind::other;
};

// The description for the codes that say the process or the system holds as
// many open files as it may.
inline constexpr const char* kOpenFileLimitReached = "Se alcanzo el limite de archivos abiertos del sistema";

// "{system description} (os error N)", trailing white space of the description removed.
Error os_error(int code);
// The calling thread's last system error (errno / GetLastError).
Error last_os_error();
// A failure without a system code: the text is shown as it is.
inline Error plain_error(std::string text) { return Error{std::move(text), 0}; }
// A failure of one of the kinds callers act on.
inline Error error_of_kind(ErrorKind kind, std::string text) { return Error{std::move(text), 0, kind}; }

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace ondaria
