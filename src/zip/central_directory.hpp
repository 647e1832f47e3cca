#pragma once
// Our own reading of an archive's central directory, for the one thing libzip
// keeps to itself: where each entry's local header lies.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

struct CentralEntry {
  std::uint64_t local_offset = 0;     // where the entry's local header starts
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;             // uncompressed
};

// Every place in the archive's tail where an end of central directory record
// could start (its signature, the whole record inside the file, at most a
// 65,535-byte comment after it), first to last.
Result<std::vector<std::uint64_t>> end_record_offsets(fs::File& file, std::uint64_t file_size);

// The entries of the central directory that the end record at `end_offset`
// names (through the ZIP64 locator and end record when the locator stands just
// before it), in directory order. Nothing when those records, or the
// directory itself, do not read as such; an error only when the file fails.
Result<std::optional<std::vector<CentralEntry>>> read_central_directory(fs::File& file, std::uint64_t end_offset);

}  // namespace ondaria
