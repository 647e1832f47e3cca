#pragma once
// A libzip byte source over one of our own open files, so the reader never
// sees a path (extended-length names work wherever fs::File does).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <zip.h>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

class FileSource {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit FileSource(fs::File file) : file_(std::move(file)) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A libzip source whose callbacks use this object; the object must outlive
  // every archive opened over it. Ownership of the zip_source_t passes to the caller.
  zip_source_t* make_zip_source(zip_error_t* error);

  // The file system's own error behind the last failed read or seek, if any.
  const std::optional<Error>& last_io_error() const { return io_error_; }

  // The file itself, read by position only (fs::File::read_at), by libzip
  // through this source and by whoever reads records or entry data beside it;
  // start_at must follow records read ahead of libzip before it reads again.
  fs::File& file() { return file_; }
  // libzip sees the file from `start` on, as if it began there: for an
  // archive whose offsets count from its own start, behind other data.
  void start_at(std::uint64_t start);
  std::uint64_t start() const { return start_; }

  // Bits libzip is not to see, at offsets of what it sees: a flag whose claim
  // the bytes belie would otherwise make it refuse the whole archive.
  struct HiddenBits {
    std::uint64_t offset;
    std::byte bits;
  };
  void hide_bits(std::vector<HiddenBits> hidden);

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t dispatch(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t open();
  zip_int64_t read(std::byte* out, std::uint64_t len);
  zip_int64_t seek(void* data, zip_uint64_t len);
  zip_int64_t stat(void* data, zip_uint64_t len);
  zip_int64_t io_failure(int zip_code, Error error);
  // Reads at `offset` (from start_) into out.
  Result<std::size_t> read_file_at(std::uint64_t offset, std::byte* out, std::size_t len);

  fs::File file_;
  std::uint64_t start_ = 0;         // file offset of what libzip sees as offset 0
  std::uint64_t size_ = 0;          // what libzip sees: the file from start_ on
  std::uint64_t position_ = 0;      // where libzip reads next (from start_)
  std::uint64_t buffer_offset_ = 0; // offset of buffer_[0] (from start_)
  std::size_t buffer_length_ = 0;   // valid bytes in buffer_
  std::array<std::byte, kBufferSize> buffer_{};
  zip_error_t error_{};
  std::optional<Error> io_error_;
  std::vector<HiddenBits> hidden_;  // by offset
};

}  // namespace ondaria
