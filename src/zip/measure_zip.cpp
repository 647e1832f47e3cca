#include <cstdint>
#include <vector>

#include "platform/fs.hpp"
#include "zip/entry_ranges.hpp"
#include "zip/measure_zip.hpp"
#include "zip/zip_name_rules.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {

Result<ArchiveSize> measure_zip(const std::string& path, OemCodePage unmarked_names) {
  auto file = fs::open_for_reading(path);
  if (!file) return fail(file.error());
  // The range check reads through a handle of its own, opened beside libzip's
  // before either reads: a file put under the name later is not the one checked.
  auto own = fs::open_for_reading(path);
  if (!own) return fail(own.error());
  return measure_zip(std::move(*file), std::move(*own), unmarked_names);
}

Result<ArchiveSize> measure_zip(fs::File file, fs::File own, OemCodePage unmarked_names) {
  auto measured = read_and_measure_zip(std::move(file), std::move(own), unmarked_names);
  if (!measured) return fail(measured.error());
  return measured->size;
}

Result<MeasuredArchive> read_and_measure_zip(fs::File file, fs::File own, OemCodePage unmarked_names) {
  auto archive = ZipArchive::open(std::move(file), unmarked_names);
  if (!archive) return fail(archive.error());

  // Every entry counts with its declared size, refused names and folders
  // included; an entry the reader cannot open ends the measuring.
  std::uint64_t total = 0;
  std::uint64_t files = 0;
  const std::uint64_t count = archive->entry_count();
  std::vector<std::uint64_t> sizes;
  sizes.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = archive->entry(i);
    if (!entry) return fail(entry.error());
    total = total + entry->size < total ? UINT64_MAX : total + entry->size;
    sizes.push_back(entry->size);
    if (!is_folder_entry(entry->name)) ++files;
  }
  // Only now, so that libzip's own refusals come first.
  if (auto apart = check_entry_ranges(own, sizes, archive->start()); !apart) return fail(apart.error());
  return MeasuredArchive{ArchiveSize{total, files}, std::move(*archive)};
}

}  // namespace ondaria
