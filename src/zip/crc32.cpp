/*
 * Hands each chunk to ISA-L, which does the CRC's inversions itself, so results chain directly.
 */
#include "zip/crc32.hpp"

#include <isa-l/crc.h>

namespace ondaria {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace ondaria
