#pragma once
// Writes small ZIP archives for tests, byte by byte, so a test can make the
// cases a regular archiver refuses to produce: code page 437 names, Unicode
// Path extra fields, unknown methods, the encryption flag, wrong CRC-32 values,
// central headers naming any offset with any compressed size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondaria::testing_zip {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kBzip2 = 12;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

struct FixtureEntry {
  std::string name{};                // raw bytes as stored in the headers
  std::string data{};                // the uncompressed content
  std::uint16_t method = kStored;    // Deflate is written as stored blocks
  std::uint16_t flags = 0;
  std::string extra{};               // extra fields, in both headers
  std::optional<std::uint32_t> crc{};  // overrides the CRC-32 of data
  std::optional<std::string> payload{};  // overrides the bytes written as entry data
  std::optional<std::uint64_t> declared_size{};  // overrides the uncompressed size
  std::uint32_t external_attributes = 0;
  std::uint16_t made_by = 20;  // high byte 3 says the attributes are Unix modes
  std::optional<std::uint64_t> compressed_size{};  // overrides payload's length, in both headers
  std::optional<std::string> local_extra{};        // the local header's extra fields instead of `extra`
  // The offset the central header names instead of this entry's own local
  // header, which is written where it falls all the same.
  std::optional<std::uint64_t> local_offset{};
  // Sizes (and in the central header the offset) go in a ZIP64 extra field
  // (0x0001) written first, their 32-bit fields 0xFFFFFFFF; the local
  // header's field holds both sizes, so it adds 20 bytes to the local extra.
  bool zip64 = false;
  bool in_directory = true;  // false: the local header and data only
  std::uint16_t dos_time = 0;     // hour << 11 | minute << 5 | second / 2
  std::uint16_t dos_date = 0x21;  // (year - 1980) << 9 | month << 5 | day: 1980-01-01
};

enum class EndRecords {
  automatic,     // ZIP64 end records from 65535 entries on
  zip64,         // ZIP64 end records whatever the count
  classic_only,  // never: a larger count keeps its low 16 bits, as some archivers write it
};

struct ZipOptions {
  EndRecords end = EndRecords::automatic;
};

std::uint32_t crc32_of(const std::string& bytes);

// An Info-ZIP Unicode Path extra field (0x7075) naming `utf8_name`, checked
// against the stored name `raw_name`.
std::string unicode_path_field(const std::string& raw_name, const std::string& utf8_name);

// An extended timestamp extra field (0x5455) with the modification time and,
// as the local header's copy may have it, the access time.
std::string extended_timestamp_field(std::uint32_t modified, std::optional<std::uint32_t> accessed = {});

// `archive` behind `length` bytes of other data (a program, as a
// self-extractor has), its offsets left as they were.
std::string with_prefix(const std::string& archive, std::size_t length = 1024);

// A whole archive; ZIP64 end records as `options` say.
std::string make_zip(const std::vector<FixtureEntry>& entries, const ZipOptions& options = {});

// One file that reads as either archive: `first` with `second`'s central
// directory and end record as its end record's comment, offsets moved to where
// they now lie. Both must be plain (no ZIP64 end records, no comment) and
// share their local headers and data byte for byte.
std::string two_directories(const std::string& first, const std::string& second);

// Every file and folder under root, relative, sorted; folders end with "/".
std::vector<std::string> list_tree(const std::string& root);

}  // namespace ondaria::testing_zip
