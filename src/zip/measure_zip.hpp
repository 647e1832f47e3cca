#pragma once
// The size pass's look at one archive.
#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "text/oem_code_pages.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {

struct ArchiveSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// `bytes`: sum of the declared uncompressed sizes of every entry (stuck at
// 2^64 - 1 rather than wrapping); `files`: entries that are not folders,
// refused names included, as in `bytes`. The reader's text on any failure,
// which may name an entry, as extraction names it with `unmarked_names` (see
// ZipArchive::open). `path` is in the system's form.
Result<ArchiveSize> measure_zip(const std::string& path, OemCodePage unmarked_names);
// The same over the archive opened twice: `file` for the reader, `own` for
// the check that its entries do not overlap.
Result<ArchiveSize> measure_zip(fs::File file, fs::File own, OemCodePage unmarked_names);

// The same, and the archive as it was read, for whoever goes on to read its
// entries without reading its directory again.
struct MeasuredArchive {
  ArchiveSize size;
  ZipArchive archive;
};
Result<MeasuredArchive> read_and_measure_zip(fs::File file, fs::File own, OemCodePage unmarked_names);

}  // namespace ondaria
