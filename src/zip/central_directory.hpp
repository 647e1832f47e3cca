#pragma once
// Our own reading of an archive's central directory, for the one thing libzip
// keeps to itself: where each entry's local header lies.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "zip/record_bytes.hpp"

namespace ondaria {

struct CentralEntry {
  std::uint64_t local_offset = 0;     // where the entry's local header starts
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;             // uncompressed
  std::uint64_t header_offset = 0;    // where its central header starts
  bool false_utf8_name = false;       // general-purpose bit 11 set on a name that is not UTF-8
  std::uint32_t crc = 0;              // of the uncompressed data, as declared
};

// Where bit 11 (the name is UTF-8) lies in a central header: the high byte
// of the general-purpose flags.
inline constexpr std::uint64_t kCentralFlagsHighByte = 9;
inline constexpr std::byte kUtf8FlagInHighByte{0x08};

// Every place in the archive's tail where an end of central directory record
// could start (its signature, the whole record inside the archive, at most a
// 65,535-byte comment after it), first to last.
Result<std::vector<std::uint64_t>> end_record_offsets(const zip_record::ArchiveBytes& archive);

// The entries of the central directory that the end record at `end_offset`
// names (through the ZIP64 locator and end record when the locator stands just
// before it), in directory order. Nothing when those records, or the
// directory itself, do not read as such; an error only when the file fails.
Result<std::optional<std::vector<CentralEntry>>> read_central_directory(const zip_record::ArchiveBytes& archive,
                                                                      std::uint64_t end_offset);

// Where an archive begins inside a file that holds other data before it, as
// a self-extractor does, when the archive's offsets count from its own start
// (a ZIP appended to other data as it was): the directory ends where the end
// record (or the ZIP64 end record) starts, so its declared offset falls short
// of its place by the length of that data. Tried on the end records of the
// tail, last first; the first whose directory then starts with a central
// header gives the answer. Nothing when no end record says data comes first.
Result<std::optional<std::uint64_t>> archive_start(fs::File& file, std::uint64_t file_size);

}  // namespace ondaria
