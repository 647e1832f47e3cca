#include "zip/central_directory.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "text/unicode_text.hpp"
#include "zip/record_bytes.hpp"

namespace ondaria {
namespace {

using zip_record::ArchiveBytes;
using zip_record::read_at;
using zip_record::u16;
using zip_record::u32;
using zip_record::u64;

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint16_t kZip64FieldId = 0x0001;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::uint64_t kLongestComment = 65535;
constexpr std::uint64_t kInZip64Field = 0xffffffff;
constexpr std::uint16_t kUtf8Flag = 0x0800;

// Decoding replaces every ill-formed stretch with U+FFFD, which is never
// those same bytes: only well-formed UTF-8 comes back unchanged.
bool is_utf8(std::span<const std::byte> name) {
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return decode_utf8_lossy(text) == text;
}

// Where a directory lies and how many entries its end record declares.
struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  bool zip64 = false;
};

Result<std::optional<DirectoryPlace>> place_of(const ArchiveBytes& file, std::uint64_t end_offset) {
  std::array<std::byte, kEndSize> end{};
  auto got = read_at(file, end_offset, end);
  if (!got) return fail(got.error());
  if (!*got || u32(end, 0) != kEndSignature) return std::nullopt;
  DirectoryPlace place{u32(end, 16), u32(end, 12), u16(end, 10), false};
  std::uint64_t records_start = end_offset;

  // A ZIP64 locator right before the end record means the ZIP64 end record it
  // names holds the directory's place; libzip then ignores the classic values too.
  if (end_offset >= kLocatorSize) {
    const std::uint64_t locator_offset = end_offset - kLocatorSize;
    std::array<std::byte, kLocatorSize> locator{};
    got = read_at(file, locator_offset, locator);
    if (!got) return fail(got.error());
    if (*got && u32(locator, 0) == kZip64LocatorSignature) {
      const std::uint64_t record = u64(locator, 8);
      if (record > locator_offset || locator_offset - record < kZip64EndSize) return std::nullopt;
      std::array<std::byte, kZip64EndSize> zip64{};
      got = read_at(file, record, zip64);
      if (!got) return fail(got.error());
      if (!*got || u32(zip64, 0) != kZip64EndSignature) return std::nullopt;
      place = {u64(zip64, 48), u64(zip64, 40), u64(zip64, 32), true};
      records_start = record;
    }
  }
  if (place.offset > records_start || place.size > records_start - place.offset) return std::nullopt;
  return place;
}

// Hands out a directory's bytes in order, reading the file in large pieces:
// one pass whatever the number of entries, and never more than a piece (or
// one header) in memory.
class DirectoryStream {
 public:
  DirectoryStream(const ArchiveBytes& file, std::uint64_t offset, std::uint64_t size)
      : file_(file), next_(offset), unread_(size) {}

  std::uint64_t left() const { return unread_ + (buffer_.size() - pos_); }
  const std::optional<Error>& failure() const { return failure_; }

  // The next n bytes, valid until the next call; nothing when the directory
  // (or the file) ends first, or the file fails (see failure()).
  std::optional<std::span<const std::byte>> take(std::size_t n) {
    if (n > left()) return std::nullopt;
    if (buffer_.size() - pos_ < n) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
      pos_ = 0;
      const std::uint64_t more = std::min(unread_, std::max<std::uint64_t>(n - buffer_.size(), kPiece));
      const std::size_t had = buffer_.size();
      buffer_.resize(had + more);
      auto got = read_at(file_, next_, std::span(buffer_).subspan(had));
      if (!got) failure_ = got.error();
      if (!got || !*got) return std::nullopt;
      next_ += more;
      unread_ -= more;
    }
    const auto out = std::span<const std::byte>(buffer_).subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  static constexpr std::uint64_t kPiece = 256 * 1024;

  const ArchiveBytes& file_;
  std::uint64_t next_;    // file offset of the first byte not yet in buffer_
  std::uint64_t unread_;  // directory bytes not yet in buffer_
  std::vector<std::byte> buffer_;
  std::size_t pos_ = 0;
  std::optional<Error> failure_;
};

// The values whose 32-bit fields are 0xFFFFFFFF come from the ZIP64
// extended-information extra field, in the application note's order:
// uncompressed size, compressed size, local header offset. False when the
// extra fields are malformed or the ZIP64 field is too short for those values.
// Without the field the 32-bit values stand, as libzip keeps them.
bool apply_zip64_field(std::span<const std::byte> extra, CentralEntry& entry) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::uint16_t id = u16(extra, at);
    const std::size_t length = u16(extra, at + 2);
    if (length > extra.size() - at - 4) return false;
    if (id == kZip64FieldId) {
      const auto body = extra.subspan(at + 4, length);
      std::size_t pos = 0;
      for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.local_offset}) {
        if (*value != kInZip64Field) continue;
        if (body.size() - pos < 8) return false;
        *value = u64(body, pos);
        pos += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return true;
}

// The length of the data before the archive that the end record at
// `end_offset` implies; nothing when it implies none, or its records do not
// read as such.
Result<std::optional<std::uint64_t>> start_implied_by(const ArchiveBytes& file, std::uint64_t end_offset) {
  std::array<std::byte, kEndSize> end{};
  auto got = read_at(file, end_offset, end);
  if (!got) return fail(got.error());
  if (!*got || u32(end, 0) != kEndSignature) return std::nullopt;
  std::uint64_t directory_end = end_offset;
  std::uint64_t size = u32(end, 12);
  std::uint64_t offset = u32(end, 16);

  // The locator's own offset of the ZIP64 end record counts from the archive's
  // start too, so the record is looked for where it is written: right before
  // the locator, without the extensible data nobody writes.
  if (end_offset >= kLocatorSize + kZip64EndSize) {
    std::array<std::byte, kLocatorSize + kZip64EndSize> records{};
    got = read_at(file, end_offset - records.size(), records);
    if (!got) return fail(got.error());
    if (*got && u32(records, kZip64EndSize) == kZip64LocatorSignature) {
      if (u32(records, 0) != kZip64EndSignature || u64(records, 4) != kZip64EndSize - 12) return std::nullopt;
      directory_end = end_offset - records.size();
      size = u64(records, 40);
      offset = u64(records, 48);
    }
  }
  if (size > directory_end || offset > directory_end - size || directory_end - size - offset == 0) return std::nullopt;
  const std::uint64_t start = directory_end - size - offset;
  if (size > 0) {
    std::array<std::byte, 4> signature{};
    got = read_at(file, start + offset, signature);
    if (!got) return fail(got.error());
    if (!*got || u32(signature, 0) != kCentralSignature) return std::nullopt;
  }
  return start;
}

}  // namespace

Result<std::optional<std::uint64_t>> archive_start(fs::File& file, std::uint64_t file_size) {
  const ArchiveBytes whole{file, 0, file_size};
  auto ends = end_record_offsets(whole);
  if (!ends) return fail(ends.error());
  for (auto end = ends->rbegin(); end != ends->rend(); ++end) {
    auto start = start_implied_by(whole, *end);
    if (!start) return fail(start.error());
    if (*start) return start;
  }
  return std::nullopt;
}

Result<std::vector<std::uint64_t>> end_record_offsets(const ArchiveBytes& file) {
  const std::uint64_t file_size = file.size;
  std::vector<std::uint64_t> found;
  if (file_size < kEndSize) return found;
  const std::uint64_t last = file_size - kEndSize;
  const std::uint64_t first = last - std::min(last, kLongestComment);
  std::vector<std::byte> tail(last - first + 4);
  auto got = read_at(file, first, tail);
  if (!got) return fail(got.error());
  if (!*got) return found;  // shorter than it said a moment ago: nothing to read
  for (std::size_t i = 0; i + 4 <= tail.size(); ++i) {
    if (u32(tail, i) == kEndSignature) found.push_back(first + i);
  }
  return found;
}

Result<std::optional<std::vector<CentralEntry>>> read_central_directory(const ArchiveBytes& file, std::uint64_t end_offset) {
  auto place = place_of(file, end_offset);
  if (!place) return fail(place.error());
  if (!*place) return std::nullopt;

  DirectoryStream stream(file, (*place)->offset, (*place)->size);
  std::vector<CentralEntry> entries;
  entries.reserve(std::min((*place)->count, (*place)->size / kCentralSize));
  bool whole = true;
  while (whole && stream.left() > 0) {
    whole = false;
    const std::uint64_t header_offset = (*place)->offset + (*place)->size - stream.left();
    const auto header = stream.take(kCentralSize);
    if (!header || u32(*header, 0) != kCentralSignature) break;
    CentralEntry entry{u32(*header, 42), u32(*header, 20), u32(*header, 24), header_offset, false};
    const std::size_t name = u16(*header, 28);
    const std::size_t extra = u16(*header, 30);
    const std::size_t comment = u16(*header, 32);
    const std::uint16_t flags = u16(*header, 8);  // `header` ends with the next take
    const std::uint32_t crc = u32(*header, 16);
    const auto rest = stream.take(name + extra + comment);
    if (!rest) break;
    const bool needs_zip64 = entry.size == kInZip64Field || entry.compressed_size == kInZip64Field ||
                             entry.local_offset == kInZip64Field;
    if (needs_zip64 && !apply_zip64_field(rest->subspan(name, extra), entry)) break;
    entry.false_utf8_name = (flags & kUtf8Flag) != 0 && !is_utf8(rest->first(name));
    entry.crc = crc;
    entries.push_back(entry);
    whole = true;
  }
  if (stream.failure()) return fail(*stream.failure());
  if (!whole) return std::nullopt;
  // libzip also takes a classic count that kept only the low 16 bits of a
  // larger one, as some archivers write instead of ZIP64 records.
  const bool count_fits = (*place)->zip64 ? entries.size() == (*place)->count
                                          : (entries.size() & 0xffff) == (*place)->count;
  if (!count_fits) return std::nullopt;
  return entries;
}

}  // namespace ondaria
