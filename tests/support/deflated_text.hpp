#pragma once
// Real Deflate data for reader tests: what an archiver writes (Huffman codes
// and back references, which the fixture's stored blocks never exercise), over
// text long enough to take several reads of its compressed bytes. Header only:
// zlib is linked by the suites that include it.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace ondaria::testing_zip {

// `data` as raw Deflate at zlib's `level`; empty if zlib fails.
inline std::string raw_deflate(const std::string& data, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

// Text with repeats for the Huffman codes and back references, and runs of
// noise that keep the compressed stream longer than one read of it; `seed`
// makes different documents of one size.
inline std::string document_like(std::size_t size, std::uint32_t seed = 12345) {
  std::string out;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
  while (out.size() < size) {
    if (next() % 3 == 0) {
      for (int i = 0; i < 30000; ++i) out.push_back(static_cast<char>(next() >> 16));
    } else {
      for (int i = 0; i < 3000; ++i) out += "word" + std::to_string(next() % 500) + (i % 12 ? " " : "\n");
    }
  }
  out.resize(size);
  return out;
}

}  // namespace ondaria::testing_zip
