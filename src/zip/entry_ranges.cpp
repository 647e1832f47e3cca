#include "zip/entry_ranges.hpp"

#include <zip.h>

#include <algorithm>
#include <vector>

#include "zip/central_directory.hpp"
#include "zip/record_bytes.hpp"

namespace ondaria {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kLocalSize = 30;
// Headers that start within this many bytes of the first one of a group are
// read together: an archive of many small files costs a few reads, one of
// large files one small read per entry.
constexpr std::uint64_t kWindow = 64 * 1024;

// libzip's own wording: the refusal reads like the reader's other refusals.
Error inconsistent_archive() {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_INCONS);
  Error result = plain_error(zip_error_strerror(&error));
  zip_error_fini(&error);
  return result;
}

bool same_sizes(const std::vector<CentralEntry>& entries, std::span<const std::uint64_t> sizes) {
  return std::equal(entries.begin(), entries.end(), sizes.begin(), sizes.end(),
                    [](const CentralEntry& entry, std::uint64_t size) { return entry.size == size; });
}

// False when a range starts or ends outside the file, when an offset names no
// local header, or when two ranges share a byte. One read per entry at most:
// headers close together share one.
Result<bool> entry_ranges_apart(fs::File& file, std::uint64_t file_size, std::span<const CentralEntry> entries) {
  std::vector<CentralEntry> sorted(entries.begin(), entries.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const CentralEntry& a, const CentralEntry& b) { return a.local_offset < b.local_offset; });
  auto header_fits = [&](std::uint64_t offset) { return offset <= file_size && file_size - offset >= kLocalSize; };

  std::vector<std::byte> window;
  std::uint64_t previous_end = 0;
  for (std::size_t first = 0; first < sorted.size();) {
    const std::uint64_t start = sorted[first].local_offset;
    if (!header_fits(start)) return false;
    std::size_t past = first + 1;
    while (past < sorted.size() && header_fits(sorted[past].local_offset) &&
           sorted[past].local_offset - start <= kWindow - kLocalSize) {
      ++past;
    }
    window.resize(sorted[past - 1].local_offset + kLocalSize - start);
    auto got = zip_record::read_at(file, start, window);
    if (!got) return fail(got.error());
    if (!*got) return false;

    for (std::size_t i = first; i < past; ++i) {
      const std::size_t at = sorted[i].local_offset - start;
      if (zip_record::u32(window, at) != kLocalSignature) return false;
      const std::uint64_t data = sorted[i].local_offset + kLocalSize + zip_record::u16(window, at + 26) +
                                 zip_record::u16(window, at + 28);
      if (data > file_size || sorted[i].compressed_size > file_size - data) return false;
      // Sorted by start, some two ranges share a byte exactly when some range
      // starts before the one just before it ends.
      if (sorted[i].local_offset < previous_end) return false;
      previous_end = data + sorted[i].compressed_size;
    }
    first = past;
  }
  return true;
}

}  // namespace

Status check_entry_ranges(fs::File& file, std::span<const std::uint64_t> sizes) {
  auto file_size = file.size();
  if (!file_size) return fail(file_size.error());
  auto ends = end_record_offsets(file, *file_size);
  if (!ends) return fail(ends.error());
  bool agreed = false;
  for (const std::uint64_t end : *ends) {
    auto entries = read_central_directory(file, end);
    if (!entries) return fail(entries.error());
    if (!*entries || !same_sizes(**entries, sizes)) continue;
    agreed = true;
    auto apart = entry_ranges_apart(file, *file_size, **entries);
    if (!apart) return fail(apart.error());
    if (!*apart) return fail(inconsistent_archive());
  }
  if (!agreed) return fail(inconsistent_archive());
  return {};
}

}  // namespace ondaria
