#include <cstdint>

#include "platform/fs.hpp"
#include "zip/extract_zip.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {

Result<std::uint64_t> measure_zip(const std::string& path) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  auto archive = ZipArchive::open(std::move(*file));
  if (!archive) return fail(archive.error());

  // Every entry counts with its declared size, refused names and folders
  // included; an entry the reader cannot open ends the measuring.
  std::uint64_t total = 0;
  const std::uint64_t count = archive->entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = archive->entry(i);
    if (!entry) return fail(entry.error());
    total = saturating_add(total, entry->size);
  }
  return total;
}

}  // namespace ondaria
