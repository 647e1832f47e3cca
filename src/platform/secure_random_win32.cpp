/*
 * Fills the whole buffer with one call to the system's generator, or fails.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/secure_random.hpp"

namespace ondaria {

Status secure_random_bytes(std::span<std::byte> out) {
  // The null algorithm handle goes with this flag: no provider is opened or closed.
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                          static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) return fail(plain_error("No se pudo obtener azar del sistema"));
  return {};
}

}  // namespace ondaria
