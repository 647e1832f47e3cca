#pragma once
// An entry's extended timestamp: the rule alone, no archive access.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ondaria {

// The Info-ZIP extended timestamp extra field ("UT"), which Unix archivers
// write beside the DOS date and time: exact to the second and in UTC.
inline constexpr std::uint16_t kExtendedTimestampId = 0x5455;

// The modification time the field's body holds, in seconds since 1970 UTC:
// a flags byte whose bit 0 says the modification time comes first, then that
// time as 32 bits. Read unsigned (1970 to 2106), as most readers do. Nothing
// when the flag is clear or the body too short for it.
std::optional<std::int64_t> extended_timestamp_mtime(std::span<const std::byte> body);

}  // namespace ondaria
