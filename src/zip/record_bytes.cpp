/*
 * Repeats short reads until the buffer is full.
 */
#include "zip/record_bytes.hpp"

namespace ondaria::zip_record {

Result<bool> read_at(fs::File& file, std::uint64_t offset, std::span<std::byte> out) {
  while (!out.empty()) {
    auto got = file.read_at(offset, out);
    if (!got) return fail(got.error());
    // out is not empty here, so zero bytes mean the file's end.
    if (*got == 0) return false;
    out = out.subspan(*got);
    offset += *got;
  }
  return true;
}

}  // namespace ondaria::zip_record
