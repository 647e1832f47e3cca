/*
 * Asks getrandom for the rest of the buffer until it is full, as one call may return fewer bytes.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/secure_random.hpp"

namespace ondaria {

Status secure_random_bytes(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      // Interrupted before any byte came: `filled` still holds, so the same request is repeated.
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace ondaria
