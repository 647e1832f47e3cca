#pragma once
// Writes small ZIP archives for tests, byte by byte, so a test can make the
// cases a regular archiver refuses to produce: code page 437 names, Unicode
// Path extra fields, unknown methods, the encryption flag, wrong CRC-32 values.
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
};

std::uint32_t crc32_of(const std::string& bytes);

// An Info-ZIP Unicode Path extra field (0x7075) naming `utf8_name`, checked
// against the stored name `raw_name`.
std::string unicode_path_field(const std::string& raw_name, const std::string& utf8_name);

// A whole archive; ZIP64 end records are written when there are 65535 entries or more.
std::string make_zip(const std::vector<FixtureEntry>& entries);

// Every file and folder under root, relative, sorted; folders end with "/".
std::vector<std::string> list_tree(const std::string& root);

}  // namespace ondaria::testing_zip
