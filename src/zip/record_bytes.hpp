#pragma once
// Reading ZIP records ourselves: little-endian fields, and whole reads at a
// file offset through our own file handle.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria::zip_record {

// The `width`-byte little-endian field at `at`; the caller has checked the bounds.
inline std::uint64_t field(std::span<const std::byte> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
  return value;
}
inline std::uint16_t u16(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(field(bytes, at, 2));
}
inline std::uint32_t u32(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(field(bytes, at, 4));
}
inline std::uint64_t u64(std::span<const std::byte> bytes, std::size_t at) { return field(bytes, at, 8); }

// Fills `out` from `offset`; false when the file ends first.
Result<bool> read_at(fs::File& file, std::uint64_t offset, std::span<std::byte> out);

// An archive's bytes inside its file: from `start` to the file's end. Data
// before an archive (a self-extractor's program) is no part of it, and the
// archive's own offsets count from its start.
struct ArchiveBytes {
  fs::File& file;
  std::uint64_t start = 0;
  std::uint64_t size = 0;  // from start to the file's end
};

// Fills `out` from the archive's `offset`; false when the archive ends first.
inline Result<bool> read_at(const ArchiveBytes& bytes, std::uint64_t offset, std::span<std::byte> out) {
  if (offset > bytes.size || out.size() > bytes.size - offset) return false;
  return read_at(bytes.file, bytes.start + offset, out);
}

}  // namespace ondaria::zip_record
