#include "zip/entry_ranges.hpp"

#include <zip.h>

#include <algorithm>
#include <vector>

#include "zip/central_directory.hpp"
#include "zip/reader_texts.hpp"
#include "zip/record_bytes.hpp"

namespace ondaria {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kLocalSize = 30;
// Headers that start within this many bytes of the first one of a group are
// read together, each within kGap of the one before: an archive of many small
// files costs a few reads, one of larger files one small read per entry (not
// the data between the headers, which would be most of the archive).
constexpr std::uint64_t kWindow = 64 * 1024;
constexpr std::uint64_t kGap = 4 * 1024;

// libzip's code for it: the refusal reads like the reader's other refusals.
Error inconsistent_archive() { return reader_failure(ZIP_ER_INCONS); }

bool same_sizes(const std::vector<CentralEntry>& entries, std::span<const std::uint64_t> sizes) {
  return std::equal(entries.begin(), entries.end(), sizes.begin(), sizes.end(),
                    [](const CentralEntry& entry, std::uint64_t size) { return entry.size == size; });
}

// False when a range starts or ends outside the file, when an offset names no
// local header, or when two ranges share a byte. One read per entry at most:
// headers close together share one.
Result<bool> entry_ranges_apart(const zip_record::ArchiveBytes& file, std::span<const CentralEntry> entries) {
  const std::uint64_t file_size = file.size;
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
           sorted[past].local_offset - start <= kWindow - kLocalSize &&
           sorted[past].local_offset - sorted[past - 1].local_offset <= kGap) {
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

Status check_entry_ranges(fs::File& file, std::span<const std::uint64_t> sizes, std::uint64_t start) {
  auto file_size = file.size();
  if (!file_size) return fail(file_size.error());
  if (start > *file_size) return fail(reader_failure(ZIP_ER_INCONS));
  const zip_record::ArchiveBytes archive{file, start, *file_size - start};
  auto ends = end_record_offsets(archive);
  if (!ends) return fail(ends.error());
  bool agreed = false;
  for (const std::uint64_t end : *ends) {
    auto entries = read_central_directory(archive, end);
    if (!entries) return fail(entries.error());
    if (!*entries || !same_sizes(**entries, sizes)) continue;
    agreed = true;
    auto apart = entry_ranges_apart(archive, **entries);
    if (!apart) return fail(apart.error());
    if (!*apart) return fail(inconsistent_archive());
  }
  if (!agreed) return fail(inconsistent_archive());
  return {};
}

}  // namespace ondaria
