/*
 * Finds an entry's data from its local header: read_local_header checks the signature and takes
 * the two lengths, and the other two functions measure from the header it returns.
 */
#include "zip/local_header.hpp"

#include "zip/record_bytes.hpp"

namespace ondaria {

namespace {
constexpr std::uint32_t kLocalSignature = 0x04034b50;
}

std::optional<LocalHeader> read_local_header(std::span<const std::byte> bytes) {
  if (bytes.size() < kLocalHeaderSize || zip_record::u32(bytes, 0) != kLocalSignature) return std::nullopt;
  const std::uint16_t name = zip_record::u16(bytes, 26);
  const std::uint16_t extra = zip_record::u16(bytes, 28);
  // A name of 9 bytes and 28 of extra fields give 30 + 9 + 28 = 67; the sum is made in 64 bits, so
  // two 16-bit lengths cannot wrap it.
  return LocalHeader{kLocalHeaderSize + std::uint64_t{name} + extra, name, extra};
}

std::optional<std::uint64_t> entry_data_offset(std::uint64_t local_offset, const LocalHeader& header,
                                               std::uint64_t compressed_size, std::uint64_t archive_size) {
  // Subtractions only: no sum of values the archive chose can wrap.
  if (local_offset > archive_size || header.length > archive_size - local_offset) return std::nullopt;
  const std::uint64_t data = local_offset + header.length;
  // Data may end exactly at the archive's end: offset 100, header 40 and size 60 fit in 200 bytes.
  if (compressed_size > archive_size - data) return std::nullopt;
  return data;
}

std::optional<std::span<const std::byte>> local_extra_fields(std::span<const std::byte> bytes,
                                                             const LocalHeader& header) {
  if (header.length > bytes.size()) return std::nullopt;
  return bytes.subspan(kLocalHeaderSize + header.name_length, header.extra_length);
}

}  // namespace ondaria
