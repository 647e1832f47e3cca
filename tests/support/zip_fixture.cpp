/*
 * Builds ZIP archives in memory as byte strings and lists folder trees, so tests can compare
 * archives and what was unpacked from them. The little-endian writers append to a string, and
 * everything larger is assembled from them. An archive grows in two strings at once: local headers
 * with their data go straight to the output, while central headers collect aside and are appended
 * after the last entry, followed by the end records. Offsets are read from the output's length, so
 * each must be taken before the bytes it points to are appended.
 */
#include "support/zip_fixture.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

namespace ondaria::testing_zip {
namespace {

// Little-endian field writers, as every ZIP header field is stored.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xffff);
  put16(out, (v >> 16) & 0xffff);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xffffffff);
  put32(out, v >> 32);
}

// Deflate made of stored blocks: valid for every inflater, and no compressor
// is needed to make it.
std::string deflate_stored_blocks(const std::string& data) {
  std::string out;
  std::size_t pos = 0;
  // Runs once even for empty data, since a stream needs a final block: the result is then 01 00 00
  // ff ff.
  do {
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    const std::size_t n = std::min<std::size_t>(data.size() - pos, 65535);
    const bool last = pos + n == data.size();
    out.push_back(last ? 1 : 0);
    put16(out, n);
    put16(out, ~n & 0xffff);
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  return out;
}

}  // namespace

std::uint32_t crc32_of(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xffffffffu;
  // The bytes are read as unsigned char; a negative char would sign-extend before the xor.
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

std::string unicode_path_field(const std::string& raw_name, const std::string& utf8_name) {
  std::string body;
  body.push_back(1);  // version
  put32(body, crc32_of(raw_name));
  body += utf8_name;
  std::string field;
  put16(field, 0x7075);
  put16(field, body.size());
  return field + body;
}

std::string extended_timestamp_field(std::uint32_t modified, std::optional<std::uint32_t> accessed) {
  std::string body;
  body.push_back(accessed ? 3 : 1);  // flags: which times follow
  put32(body, modified);
  if (accessed) put32(body, *accessed);
  std::string field;
  put16(field, 0x5455);
  put16(field, body.size());
  return field + body;
}

std::string with_prefix(const std::string& archive, std::size_t length) {
  std::string prefix = "#!/bin/sh\necho 'self-extracting archive'\nexit 0\n";
  // Pads with filler up to `length`, or cuts the script short when `length` is smaller than it.
  prefix.resize(length, '\x90');
  return prefix + archive;
}

std::string make_zip(const std::vector<FixtureEntry>& entries, const ZipOptions& options) {
  std::string out;
  std::string central;
  for (const FixtureEntry& e : entries) {
    std::string payload;
    if (e.payload) {
      payload = *e.payload;
    } else if (e.method == kDeflate) {
      payload = deflate_stored_blocks(e.data);
    } else {
      payload = e.data;
    }
    // Taken from the data, not the payload, so an entry with its own payload still declares the
    // CRC-32 and size of `data` unless those are overridden too.
    const std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
    const std::uint64_t size = e.declared_size.value_or(e.data.size());
    const std::uint64_t compressed = e.compressed_size.value_or(payload.size());
    const std::uint64_t offset = e.local_offset.value_or(out.size());

    std::string local_extra = e.local_extra.value_or(e.extra);
    std::string central_extra = e.extra;
    if (e.zip64) {
      std::string sizes;
      // The order is fixed: uncompressed size, compressed size, then offset. With its 4-byte
      // header the field takes 20 bytes locally and 28 in the central header.
      put64(sizes, size);
      put64(sizes, compressed);
      std::string with_offset = sizes;
      put64(with_offset, offset);
      auto field = [](const std::string& body) {
        std::string f;
        put16(f, 0x0001);
        put16(f, body.size());
        return f + body;
      };
      local_extra = field(sizes) + local_extra;
      central_extra = field(with_offset) + central_extra;
    }
    const std::uint64_t in_field = 0xffffffff;  // "see the ZIP64 field"

    // The run of fields both headers share; the extra is a parameter because its length can differ
    // between the two.
    auto common = [&](std::string& h, const std::string& extra) {
      put16(h, e.zip64 ? 45 : 20);  // version needed
      put16(h, e.flags);
      put16(h, e.method);
      put16(h, e.dos_time);
      put16(h, e.dos_date);
      put32(h, crc);
      put32(h, e.zip64 ? in_field : compressed);
      put32(h, e.zip64 ? in_field : size);
      put16(h, e.name.size());
      put16(h, extra.size());
    };
    put32(out, 0x04034b50);
    common(out, local_extra);
    out += e.name;
    out += local_extra;
    out += payload;
    // The bytes already written stay in the output, so later entries' offsets count them although
    // the directory does not.
    if (!e.in_directory) continue;

    put32(central, 0x02014b50);
    put16(central, e.made_by);
    common(central, central_extra);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, e.external_attributes);
    put32(central, e.zip64 ? in_field : offset);
    central += e.name;
    central += central_extra;
  }

  const std::uint64_t cd_offset = out.size();
  out += central;
  const std::uint64_t count =
      std::count_if(entries.begin(), entries.end(), [](const FixtureEntry& e) { return e.in_directory; });
  // 65535 in the 16-bit count is itself the mark for "see the ZIP64 record", so that count already
  // needs one.
  const bool zip64 = options.end == EndRecords::zip64 || (options.end == EndRecords::automatic && count >= 0xffff);
  if (zip64) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // Two 2-byte, two 4-byte and four 8-byte fields make 44; the signature and this size field are
    // not counted.
    put64(out, 44);  // size of the rest of this record
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, central.size());
    put64(out, cd_offset);
    put32(out, 0x07064b50);  // locator
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, zip64 ? 0xffff : count & 0xffff);
  put16(out, zip64 ? 0xffff : count & 0xffff);
  // Only the counts are replaced by the ZIP64 mark; size and offset keep their low 32 bits here in
  // either case.
  put32(out, central.size());
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

std::string two_directories(const std::string& first, const std::string& second) {
  // The length of an end record without a comment, which is why neither archive may have one: the
  // record is found by counting back from the end.
  constexpr std::size_t kEnd = 22;
  auto field = [](const std::string& bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const std::size_t first_end = first.size() - kEnd;
  const std::size_t second_end = second.size() - kEnd;
  // Byte 16 of the end record holds the directory's offset, after the signature, four 2-byte
  // fields and the directory's size.
  const std::size_t first_directory = field(first, first_end + 16, 4);
  const std::size_t second_directory = field(second, second_end + 16, 4);
  if (first.compare(0, first_directory, second, 0, second_directory) != 0) return {};  // local headers or data differ

  std::string out = first;
  const std::string directory = second.substr(second_directory, second_end - second_directory);
  std::string end = second.substr(second_end);
  std::string moved;
  // The second directory will start right after the whole first archive, so its new offset is that
  // archive's length.
  put32(moved, out.size());
  end.replace(16, 4, moved);
  std::string comment_length;
  // The comment covers the second directory and its 22-byte end record, and together they must fit
  // in 16 bits.
  put16(comment_length, directory.size() + end.size());
  out.replace(first_end + 20, 2, comment_length);
  return out + directory + end;
}

std::vector<std::string> list_tree(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  // An error ends the walk without throwing: a root that cannot be opened gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), root).generic_string();
    if (it->is_directory()) rel += "/";
    found.push_back(rel);
  }
  // Directory iteration has no set order, so sorting is what lets tests compare whole lists.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace ondaria::testing_zip
