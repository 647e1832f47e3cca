#pragma once
// The operations extraction and the size pass need from the ZIP reader
// (libzip underneath): open over our own file, count, open entry, read data.
#include <cstddef>
#include <cstdint>
#include <memory>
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
struct ScratchShelf;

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
  // data must be closed before the archive.
  Result<ZipEntryData> open_data(std::uint64_t index);
  // When the entry was last changed, in nanoseconds since 1970 UTC: its
  // extended timestamp (extra field 0x5455) when it holds one, else its DOS
  // date and time read as local time. Nothing when neither can be read: a
  // time is not worth failing an entry for.
  std::optional<std::int64_t> modified_ns(std::uint64_t index);

 private:
  ZipArchive(std::unique_ptr<FileSource> source, zip* archive, OemCodePage unmarked_names);
  Error reader_error() const;
  // The entry's name in UTF-8: as the entry marks it, else as unmarked_name_encoding says.
  Result<std::string> entry_name(std::uint64_t index);
  // What a failure of the entry calls it: its name, or its place when the name fails.
  std::string entry_label(std::uint64_t index);

  std::unique_ptr<FileSource> source_;
  zip* archive_ = nullptr;
  OemCodePage unmarked_names_ = OemCodePage::cp437;
  // The Deflate decoder and its input buffer, lent to one entry's data at a time.
  std::unique_ptr<ScratchShelf> shelf_;
  std::vector<std::uint64_t> false_utf8_names_;  // entries refused for their name, by index
};

class ZipEntryData {
 public:
  ZipEntryData(ZipEntryData&&) noexcept;
  ZipEntryData& operator=(ZipEntryData&&) noexcept;
  ~ZipEntryData();

  // Up to buffer.size() bytes, 0 at the end. The entry's CRC-32 and size are
  // checked before the end is reported; damaged data fails with the reader's text.
  Result<std::size_t> read(std::span<std::byte> buffer);

 private:
  friend class ZipArchive;
  // Stored entries come decoded and checked from libzip; Deflate entries come
  // raw (`shelf` set) and are decoded and checked here.
  ZipEntryData(zip_file* file, const FileSource* source, std::uint64_t declared_size, std::uint32_t declared_crc,
               ScratchShelf* shelf, std::string label);
  Result<std::size_t> read_decoded(std::span<std::byte> buffer);
  Result<std::size_t> read_inflated(std::span<std::byte> buffer);
  Result<std::size_t> checked_read(std::span<std::byte> buffer);
  void close();

  zip_file* file_ = nullptr;
  const FileSource* source_ = nullptr;
  std::uint64_t declared_size_ = 0;
  std::uint32_t declared_crc_ = 0;
  std::uint64_t delivered_ = 0;
  ScratchShelf* shelf_ = nullptr;
  std::unique_ptr<InflateScratch> scratch_;
  std::uint32_t crc_ = 0;
  bool input_ended_ = false;
  bool stream_ended_ = false;
  std::string label_;  // the entry, as its failures name it
};

}  // namespace ondaria
