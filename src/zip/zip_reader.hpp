#pragma once
// The operations extraction and the size pass need from the ZIP reader
// (libzip underneath): open over our own file, count, open entry, read data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "text/oem_code_pages.hpp"

struct zip;
struct zip_file;

namespace ondaria {

class FileSource;
struct InflateScratch;
struct SharedReading;

struct ZipEntry {
  std::string name;             // decoded as UTF-8 (see entry names in zip_reader.cpp)
  std::uint64_t size = 0;       // declared uncompressed size
  // Why this entry, in an archive that reads, cannot be unpacked (its name
  // claims UTF-8 and is not; `name` then shows its bytes escaped): it fails
  // alone, and still counts with its size.
  std::optional<Error> refused{};
};

class ZipEntryData;

// Failures are the reader's texts (zip/reader_texts.hpp); those of one entry
// name it first ("fotos/big.bin: los datos están dañados (CRC)").
//
// Threads. Once open, an archive serves several threads at once: entry_count,
// start, entry, modified_ns and open_data may be called from any thread while
// other threads read entries' data. Each ZipEntryData is used by one thread at
// a time (read, then destroyed, possibly on a thread other than the one that
// opened it, handed over through the caller's own synchronisation), and many
// may be open and read at once on different threads. libzip sits behind one
// lock in the archive, held by every call into it: the directory, names,
// and opening and closing an entry's data. The data itself is read without
// the lock, by position in the file (see open_data), decoded and checked in a
// scratch of the entry's own, taken from the archive's spares when the data
// opens and given back when it closes: at most one per open entry, so memory
// stays at what the caller keeps open. A failure of one entry (damaged data, a
// wrong CRC-32) is that entry's alone; the others read on.
// Opening, moving, assigning to and destroying the archive are not concurrent
// with any other use of it. Every ZipEntryData is destroyed before its archive
// is destroyed or assigned to; a move leaves open data valid (what they point
// at stays put).
class ZipArchive {
 public:
  // Reads the central directory (ZIP64 records included). The file must be
  // readable and seekable; its contents decide everything else. An archive
  // behind other data whose offsets count from its own start is read from
  // there (see archive_start). Names that do not say their encoding are read
  // as entry_name_encoding.hpp says, with `unmarked_names` as the user's
  // code page.
  static Result<ZipArchive> open(fs::File file, OemCodePage unmarked_names);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::uint64_t entry_count() const;
  // Where the archive begins in its file: 0 unless other data comes first
  // and the archive's offsets do not count it.
  std::uint64_t start() const;
  // Name and declared size; fails for encrypted entries and for every
  // compression method other than stored and Deflate. An entry whose name
  // is marked UTF-8 and is not comes back refused (see ZipEntry).
  Result<ZipEntry> entry(std::uint64_t index);
  // The decompressed bytes of an entry already accepted by entry(). The
  // data must be closed before the archive. Where the archive's directory, as
  // read at open, agrees with libzip's on every entry, the data is found from
  // its local header and read by position; an entry whose header or data
  // does not lie inside the archive is left to libzip, which reads the
  // archive's bytes through the lock as it always has.
  Result<ZipEntryData> open_data(std::uint64_t index);
  // When the entry was last changed, in nanoseconds since 1970 UTC: its
  // extended timestamp (extra field 0x5455) when it holds one, else its DOS
  // date and time read as local time. Nothing when neither can be read: a
  // time is not worth failing an entry for.
  std::optional<std::int64_t> modified_ns(std::uint64_t index);

 private:
  ZipArchive(std::unique_ptr<FileSource> source, zip* archive, OemCodePage unmarked_names);
  // These are called with the lock held.
  Error reader_error() const;
  std::optional<std::int64_t> modified_ns_held(std::uint64_t index);
  // The data through libzip, for entries not read by position.
  Result<ZipEntryData> open_through_libzip(std::uint64_t index, std::unique_lock<std::mutex>& hold);
  // The entry's name in UTF-8: as the entry marks it, else as unmarked_name_encoding says.
  Result<std::string> entry_name(std::uint64_t index);
  // What a failure of the entry calls it: its name, or its place when the name fails.
  std::string entry_label(std::uint64_t index);

  std::unique_ptr<FileSource> source_;
  zip* archive_ = nullptr;
  OemCodePage unmarked_names_ = OemCodePage::cp437;
  // The lock over libzip and source_, and the spare Deflate scratches.
  std::unique_ptr<SharedReading> shared_;
  std::vector<std::uint64_t> false_utf8_names_;  // entries refused for their name, by index; fixed once open
  // Where each entry's local header starts, from the archive's start, by
  // index; empty when the entries' data is left to libzip. Fixed once open.
  std::vector<std::uint64_t> local_offsets_;
  std::uint64_t archive_size_ = 0;  // from start() to the file's end, at open
};

class ZipEntryData {
 public:
  ZipEntryData(ZipEntryData&&) noexcept;
  ZipEntryData& operator=(ZipEntryData&&) noexcept;
  ~ZipEntryData();

  // Up to buffer.size() bytes, 0 at the end. The entry's CRC-32 and size are
  // checked before the end is reported; damaged data fails with the reader's text.
  Result<std::size_t> read(std::span<std::byte> buffer);
  // The CRC-32 the archive records for the entry's data.
  std::uint32_t declared_crc() const { return declared_crc_; }
  // When the entry was last changed, as ZipArchive::modified_ns says, read
  // when the data opened.
  std::optional<std::int64_t> modified_ns() const { return modified_ns_; }

 private:
  friend class ZipArchive;
  // What the entry's data is read from: libzip (`libzip` set; stored data
  // comes checked, Deflate data raw), or the archive's file by position.
  struct Place {
    zip_file* libzip = nullptr;
    const FileSource* source = nullptr;  // libzip's, for its failures
    fs::File* file = nullptr;             // read by position only
    std::uint64_t next = 0;               // file offset of the next compressed byte
    std::uint64_t left = 0;               // compressed bytes not yet read
    // Stored data with bytes, read by position: its CRC-32 is checked here
    // (libzip checks none for an entry without data).
    bool checks_crc = false;
  };
  // `ahead`: compressed bytes read with the local header, in `scratch`.
  ZipEntryData(Place place, bool deflated, std::uint64_t declared_size, std::uint32_t declared_crc,
               SharedReading* shared, std::unique_ptr<InflateScratch> scratch, std::string label,
               std::optional<std::int64_t> modified_ns, std::span<const std::byte> ahead);
  // The next compressed bytes (a stored entry's are its data), 0 at their end.
  Result<std::size_t> read_compressed(std::span<std::byte> buffer);
  Result<std::size_t> read_from_libzip(std::span<std::byte> buffer);
  Result<std::size_t> read_by_position(std::span<std::byte> buffer);
  Result<std::size_t> read_inflated(std::span<std::byte> buffer);
  Result<std::size_t> read_stored(std::span<std::byte> buffer);
  Result<std::size_t> checked_read(std::span<std::byte> buffer);
  void close();

  Place place_;
  bool deflated_ = false;
  std::uint64_t declared_size_ = 0;
  std::uint32_t declared_crc_ = 0;
  std::uint64_t delivered_ = 0;
  SharedReading* shared_ = nullptr;
  // Deflate entries, and stored ones read by position: the decoder and the
  // compressed bytes in hand.
  std::unique_ptr<InflateScratch> scratch_;
  std::span<const std::byte> stored_ahead_;  // a stored entry's bytes read with its header, not yet delivered
  std::uint32_t crc_ = 0;
  bool input_ended_ = false;
  bool stream_ended_ = false;
  std::string label_;  // the entry, as its failures name it
  std::optional<std::int64_t> modified_ns_;
};

}  // namespace ondaria
