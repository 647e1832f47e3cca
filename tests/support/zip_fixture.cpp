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
  do {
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

std::string make_zip(const std::vector<FixtureEntry>& entries) {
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
    const std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
    const std::uint64_t size = e.declared_size.value_or(e.data.size());
    const std::uint64_t offset = out.size();

    auto common = [&](std::string& h) {
      put16(h, 20);  // version needed
      put16(h, e.flags);
      put16(h, e.method);
      put16(h, 0);       // time
      put16(h, 0x21);    // date: 1980-01-01
      put32(h, crc);
      put32(h, payload.size());
      put32(h, size);
      put16(h, e.name.size());
      put16(h, e.extra.size());
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += e.extra;
    out += payload;

    put32(central, 0x02014b50);
    put16(central, e.made_by);
    common(central);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, e.external_attributes);
    put32(central, offset);
    central += e.name;
    central += e.extra;
  }

  const std::uint64_t cd_offset = out.size();
  out += central;
  const std::uint64_t count = entries.size();
  const bool zip64 = count >= 0xffff;
  if (zip64) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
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
  put16(out, zip64 ? 0xffff : count);
  put16(out, zip64 ? 0xffff : count);
  put32(out, central.size());
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

std::vector<std::string> list_tree(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), root).generic_string();
    if (it->is_directory()) rel += "/";
    found.push_back(rel);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace ondaria::testing_zip
