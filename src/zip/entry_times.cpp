/*
 * Checks the length before it touches the flags byte, so a body of four bytes or fewer yields
 * nothing.
 */
#include "zip/entry_times.hpp"

#include "zip/record_bytes.hpp"

namespace ondaria {

std::optional<std::int64_t> extended_timestamp_mtime(std::span<const std::byte> body) {
  constexpr std::byte kHasModificationTime{0x01};
  if (body.size() < 5 || (body[0] & kHasModificationTime) == std::byte{0}) return std::nullopt;
  return static_cast<std::int64_t>(zip_record::u32(body, 1));
}

}  // namespace ondaria
