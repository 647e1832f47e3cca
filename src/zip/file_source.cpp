/*
 * Presents the part of a file from `start_` on to libzip as a seekable source that is only read.
 * libzip calls `callback`, which `dispatch` turns into operations on one shared `position_`;
 * offsets there, in the buffer and in the hidden bits all count from `start_`, which is added only
 * at the file read itself. `size_` is fixed by `open`, so `start_at` has to come before it.
 */
#include "zip/file_source.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

namespace ondaria {

// libzip keeps `this` as its user data, so the object must stay at its address until the source is
// gone. `error` receives a failure to create the source, `error_` those of later commands.
zip_source_t* FileSource::make_zip_source(zip_error_t* error) {
  zip_error_init(&error_);
  return zip_source_function_create(&FileSource::callback, this, error);
}

zip_int64_t FileSource::callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  return static_cast<FileSource*>(self)->dispatch(data, len, cmd);
}

zip_int64_t FileSource::dispatch(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return open();
    case ZIP_SOURCE_READ:
      return read(static_cast<std::byte*>(data), len);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT:
      return stat(data, len);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE:
      // The object is owned by whoever created it, not by libzip.
      return 0;
    case ZIP_SOURCE_SEEK:
      return seek(data, len);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(position_);
    case ZIP_SOURCE_ACCEPT_EMPTY:
      // A file of zero bytes is not a readable archive.
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// libzip gets only its own code; the system's error is kept beside it in `io_error_`. The -1 makes
// libzip ask for `error_`.
zip_int64_t FileSource::io_failure(int zip_code, Error error) {
  zip_error_set(&error_, zip_code, 0);
  io_error_ = std::move(error);
  return -1;
}

void FileSource::start_at(std::uint64_t start) {
  start_ = start;
  // The buffered bytes were placed relative to the old start.
  buffer_length_ = 0;
}

void FileSource::hide_bits(std::vector<HiddenBits> hidden) {
  // Sorted so that `read` can find the first one in its range by binary search.
  std::ranges::sort(hidden, {}, &HiddenBits::offset);
  hidden_ = std::move(hidden);
}

zip_int64_t FileSource::open() {
  auto size = file_.size();
  if (!size) return io_failure(ZIP_ER_READ, size.error());
  if (*size > static_cast<std::uint64_t>(std::numeric_limits<zip_int64_t>::max())) {
    return io_failure(ZIP_ER_SEEK, plain_error("el archivo ZIP es demasiado grande"));
  }
  // A file cut below the start since it was found is simply no archive.
  size_ = *size > start_ ? *size - start_ : 0;
  position_ = 0;
  buffer_length_ = 0;
  return 0;
}

zip_int64_t FileSource::stat(void* data, zip_uint64_t len) {
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
  if (st == nullptr) return -1;
  zip_stat_init(st);
  st->size = size_;
  st->comp_size = size_;
  st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
  return sizeof(zip_stat_t);
}

zip_int64_t FileSource::seek(void* data, zip_uint64_t len) {
  const zip_int64_t target = zip_source_seek_compute_offset(position_, size_, data, len, &error_);
  // `error_` is already set here. The buffer survives a seek, since `read` tests the position
  // against it.
  if (target < 0) return -1;
  position_ = static_cast<std::uint64_t>(target);
  return 0;
}

// A count below `len` means the file ended there.
Result<std::size_t> FileSource::read_file_at(std::uint64_t offset, std::byte* out, std::size_t len) {
  std::size_t total = 0;
  // The file may hand back less than asked; keep going until the request or the file ends.
  while (total < len) {
    auto got = file_.read_at(start_ + offset + total, std::span<std::byte>(out + total, len - total));
    if (!got) return got;
    if (*got == 0) break;
    total += *got;
  }
  return total;
}

zip_int64_t FileSource::read(std::byte* out, std::uint64_t len) {
  // The count goes back as a signed number.
  if (len > static_cast<std::uint64_t>(std::numeric_limits<zip_int64_t>::max())) {
    len = static_cast<std::uint64_t>(std::numeric_limits<zip_int64_t>::max());
  }
  if (position_ >= size_) return 0;
  len = std::min(len, size_ - position_);

  const std::uint64_t first = position_;
  std::uint64_t done = 0;
  while (done < len) {
    // With 500 bytes buffered from 1000, position 1400 copies at most 100, and the next round
    // refills from 1500 or reads directly.
    const bool in_buffer = position_ >= buffer_offset_ && position_ < buffer_offset_ + buffer_length_;
    if (in_buffer) {
      const std::size_t from = static_cast<std::size_t>(position_ - buffer_offset_);
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len - done, buffer_length_ - from));
      std::memcpy(out + done, buffer_.data() + from, n);
      done += n;
      position_ += n;
      continue;
    }
    const std::uint64_t rest = len - done;
    if (rest >= kBufferSize) {
      // Large requests (stored entry data) go straight to the caller: copying
      // them through the buffer would only cost time.
      auto got = read_file_at(position_, out + done, static_cast<std::size_t>(rest));
      if (!got) return io_failure(ZIP_ER_READ, got.error());
      done += *got;
      position_ += *got;
      break;
    }
    auto got = read_file_at(position_, buffer_.data(), kBufferSize);
    if (!got) return io_failure(ZIP_ER_READ, got.error());
    buffer_offset_ = position_;
    buffer_length_ = *got;
    if (*got == 0) break;  // the file shrank under us
  }
  // Clears bits in the caller's copy only; the buffer keeps the file's own bytes, so each read
  // masks afresh. For 10 bytes read from 100, a hidden offset of 104 changes `out[4]`.
  for (auto h = std::ranges::lower_bound(hidden_, first, {}, &HiddenBits::offset);
       h != hidden_.end() && h->offset < first + done; ++h)
    out[h->offset - first] &= ~h->bits;
  return static_cast<zip_int64_t>(done);
}

}  // namespace ondaria
