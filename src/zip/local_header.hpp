#pragma once
// Where an entry's data lies, found from its local header as any reader
// finds it: the data follows the header's fixed part, its name and its extra
// fields, whose lengths the local header itself gives (they may differ from
// the central header's). The rule alone, on bytes already read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ondaria {

inline constexpr std::size_t kLocalHeaderSize = 30;

struct LocalHeader {
  std::uint64_t length = 0;  // fixed part, name and extra fields
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;
};

// The header at the start of `bytes`; nothing when fewer than its fixed part
// are there or they do not start with a local header's signature.
std::optional<LocalHeader> read_local_header(std::span<const std::byte> bytes);

// Where the data of an entry whose local header starts at `local_offset`
// begins, when the header and all `compressed_size` bytes of its data lie
// inside an archive of `archive_size` bytes; nothing otherwise, so that a
// hostile directory never sends a read outside the archive.
std::optional<std::uint64_t> entry_data_offset(std::uint64_t local_offset, const LocalHeader& header,
                                               std::uint64_t compressed_size, std::uint64_t archive_size);

// The local header's extra fields, when all of them are in `bytes` (read
// from the header's start); nothing when they are cut off.
std::optional<std::span<const std::byte>> local_extra_fields(std::span<const std::byte> bytes,
                                                             const LocalHeader& header);

}  // namespace ondaria
