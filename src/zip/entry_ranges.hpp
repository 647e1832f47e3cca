#pragma once
// The size pass's check that an archive's entries lie apart inside it. An
// entry's data range runs from its local header through the end of its
// compressed data: local header offset + 30 + local name length + local extra
// length + compressed size, the bytes a reader takes for it. A small archive
// whose directory names one large stream many times would otherwise be written
// out many times over; libzip checks none of this and keeps the local header
// offsets to itself, so the directory is read here again.
#include <cstdint>
#include <span>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

// `sizes` is libzip's reading of the archive: each entry's uncompressed size,
// in directory order. Readers differ in which end record they take when the
// tail holds several, so every directory there that agrees with `sizes` must
// have its ranges apart and inside the file (each offset naming a local
// header), and at least one must agree. `start` is where the archive begins in
// the file (ZipArchive::start). Refused with the reader's text for an
// inconsistent archive; the system's error when the file fails.
Status check_entry_ranges(fs::File& file, std::span<const std::uint64_t> sizes, std::uint64_t start = 0);

}  // namespace ondaria
