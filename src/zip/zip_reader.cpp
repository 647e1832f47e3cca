#include "zip/zip_reader.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "text/unicode_text.hpp"

#include "zip/central_directory.hpp"
#include "zip/crc32.hpp"
#include "zip/deflate_decoder.hpp"
#include "zip/entry_name_encoding.hpp"
#include "zip/entry_times.hpp"
#include "zip/file_source.hpp"
#include "zip/local_header.hpp"
#include "zip/record_bytes.hpp"
#include "zip/reader_texts.hpp"

namespace ondaria {

// Compressed bytes are read this much at a time: large enough that reading
// costs few calls, small beside the 1 MiB chunks the output goes to.
inline constexpr std::size_t kInflateInputSize = 131072;

struct InflateScratch {
  DeflateDecoder decoder;
  std::unique_ptr<std::byte[]> input = std::make_unique_for_overwrite<std::byte[]>(kInflateInputSize);
};

// What every thread reading the archive shares, at an address that stays put
// when the archive object is moved: the lock over libzip and the file source
// (neither may be used by two threads at once), and the scratches of closed
// Deflate entries, kept for the next ones.
struct SharedReading {
  std::mutex lock;
  std::vector<std::unique_ptr<InflateScratch>> spare_scratches;  // under `lock`

  std::unique_lock<std::mutex> hold() { return std::unique_lock(lock); }
};

namespace {

// A system failure met by our file source is reported as the system's error;
// anything else by the reader's text for libzip's code.
Error describe(zip_error_t* error, const FileSource* source) {
  const int code = zip_error_code_zip(error);
  if (source != nullptr && source->last_io_error() && (code == ZIP_ER_READ || code == ZIP_ER_SEEK)) {
    return *source->last_io_error();
  }
  return reader_failure(code);
}

// libzip over the file source as it stands; the archive, or libzip's code and our text.
struct Opened {
  zip* archive = nullptr;
  int code = ZIP_ER_OK;
  Error error;
};

Opened open_over(FileSource& source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zsource = source.make_zip_source(&error);
  if (zsource == nullptr) {
    Opened failed{nullptr, zip_error_code_zip(&error), describe(&error, nullptr)};
    zip_error_fini(&error);
    return failed;
  }
  zip* archive = zip_open_from_source(zsource, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    Opened failed{nullptr, zip_error_code_zip(&error), describe(&error, &source)};
    zip_error_fini(&error);
    zip_source_free(zsource);
    return failed;
  }
  zip_error_fini(&error);
  return Opened{archive, ZIP_ER_OK, {}};
}

// libzip refuses a whole archive when one entry's flag says its name is
// UTF-8 and the name is not. Such entries are found in the directory (the
// last one the tail names, as for archive_start), the flag is hidden from
// libzip, and their places are given for each to fail on its own.
std::vector<std::uint64_t> hide_false_utf8_flags(FileSource& source) {
  std::vector<std::uint64_t> found;
  auto size = source.file().size();
  if (!size || *size < source.start()) return found;
  const zip_record::ArchiveBytes bytes{source.file(), source.start(), *size - source.start()};
  auto ends = end_record_offsets(bytes);
  std::vector<FileSource::HiddenBits> hidden;
  for (auto end = ends ? ends->rbegin() : std::vector<std::uint64_t>::reverse_iterator{};
       ends && end != ends->rend(); ++end) {
    auto directory = read_central_directory(bytes, *end);
    if (!directory || !*directory) continue;
    for (std::uint64_t i = 0; i < (*directory)->size(); ++i) {
      const CentralEntry& entry = (**directory)[i];
      if (!entry.false_utf8_name) continue;
      found.push_back(i);
      hidden.push_back({entry.header_offset + kCentralFlagsHighByte, kUtf8FlagInHighByte});
    }
    break;
  }
  source.start_at(source.start());  // libzip reads from a known position again
  source.hide_bits(std::move(hidden));
  return found;
}

// Where each entry's local header lies, from our own reading of the
// directory libzip read: the last in the tail whose every entry declares the
// sizes and CRC-32 libzip has for it (the size pass checks the ranges of every
// directory that agrees so). Nothing when none does, or the file fails: the
// data is then left to libzip.
std::vector<std::uint64_t> agreeing_local_offsets(FileSource& source, zip* archive, std::uint64_t archive_size) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count <= 0) return {};
  const zip_record::ArchiveBytes bytes{source.file(), source.start(), archive_size};
  auto ends = end_record_offsets(bytes);
  if (!ends) return {};
  for (auto end = ends->rbegin(); end != ends->rend(); ++end) {
    auto directory = read_central_directory(bytes, *end);
    if (!directory || !*directory || (*directory)->size() != static_cast<std::uint64_t>(count)) continue;
    const std::vector<CentralEntry>& entries = **directory;
    bool agrees = true;
    for (std::uint64_t i = 0; agrees && i < entries.size(); ++i) {
      zip_stat_t st;
      constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
      agrees = zip_stat_index(archive, i, 0, &st) == 0 && (st.valid & kNeeded) == kNeeded &&
               st.size == entries[i].size && st.comp_size == entries[i].compressed_size && st.crc == entries[i].crc;
    }
    if (!agrees) continue;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(entries.size());
    for (const CentralEntry& entry : entries) offsets.push_back(entry.local_offset);
    return offsets;
  }
  return {};
}

// The entry's time from what its headers hold: the central header's
// extended timestamp, else the local header's, else the DOS fields as libzip
// read them (local time, through mktime, as the format means them).
std::optional<std::int64_t> entry_time(std::optional<std::int64_t> central_seconds,
                                       std::optional<std::int64_t> local_seconds, const zip_stat_t& st) {
  constexpr std::int64_t kNsPerSecond = 1'000'000'000;
  if (central_seconds) return *central_seconds * kNsPerSecond;
  if (local_seconds) return *local_seconds * kNsPerSecond;
  if ((st.valid & ZIP_STAT_MTIME) == 0 || st.mtime == static_cast<time_t>(-1)) return std::nullopt;  // no such local time
  return static_cast<std::int64_t>(st.mtime) * kNsPerSecond;
}

// The modification time an extended timestamp among `fields` (extra fields
// as the headers hold them) gives, if any.
std::optional<std::int64_t> timestamp_in(std::span<const std::byte> fields) {
  std::size_t at = 0;
  while (fields.size() - at >= 4) {
    const std::uint16_t id = zip_record::u16(fields, at);
    const std::size_t length = zip_record::u16(fields, at + 2);
    if (length > fields.size() - at - 4) return std::nullopt;
    if (id == kExtendedTimestampId) return extended_timestamp_mtime(fields.subspan(at + 4, length));
    at += 4 + length;
  }
  return std::nullopt;
}

}  // namespace

ZipArchive::ZipArchive(std::unique_ptr<FileSource> source, zip* archive, OemCodePage unmarked_names)
    : source_(std::move(source)),
      archive_(archive),
      unmarked_names_(unmarked_names),
      shared_(std::make_unique<SharedReading>()) {}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : source_(std::move(other.source_)),
      archive_(std::exchange(other.archive_, nullptr)),
      unmarked_names_(other.unmarked_names_),
      shared_(std::move(other.shared_)),
      false_utf8_names_(std::move(other.false_utf8_names_)),
      local_offsets_(std::move(other.local_offsets_)),
      archive_size_(other.archive_size_) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    source_ = std::move(other.source_);
    unmarked_names_ = other.unmarked_names_;
    shared_ = std::move(other.shared_);
    false_utf8_names_ = std::move(other.false_utf8_names_);
    local_offsets_ = std::move(other.local_offsets_);
    archive_size_ = other.archive_size_;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  // The archive holds the libzip source, whose callbacks use source_: close it first.
  if (archive_ != nullptr) zip_discard(archive_);
}

Result<ZipArchive> ZipArchive::open(fs::File file, OemCodePage unmarked_names) {
  auto source = std::make_unique<FileSource>(std::move(file));
  Opened opened = open_over(*source);
  // Where libzip found the archive inconsistent, for the second look below.
  std::optional<std::uint64_t> inconsistent_from;
  if (opened.code == ZIP_ER_INCONS) inconsistent_from = 0;
  // libzip reads every offset from the file's first byte and has no open
  // that corrects them; an archive appended to other data as it was (its
  // offsets counting from its own start) is refused as no archive, or as an
  // inconsistent one when its ZIP64 records are misplaced. Such an archive
  // is read through a source that begins where it does.
  if (opened.archive == nullptr && (opened.code == ZIP_ER_NOZIP || opened.code == ZIP_ER_INCONS)) {
    auto size = source->file().size();
    auto start = size ? archive_start(source->file(), *size) : Result<std::optional<std::uint64_t>>(std::nullopt);
    if (start && *start) {
      source->start_at(**start);
      Opened again = open_over(*source);
      if (again.archive != nullptr) opened = std::move(again);
      else if (again.code == ZIP_ER_INCONS) inconsistent_from = **start;
    }
  }
  std::vector<std::uint64_t> false_utf8_names;
  if (opened.archive == nullptr && inconsistent_from) {
    source->start_at(*inconsistent_from);
    false_utf8_names = hide_false_utf8_flags(*source);
    if (!false_utf8_names.empty()) {
      Opened again = open_over(*source);
      if (again.archive != nullptr) {
        opened = std::move(again);
      } else {
        false_utf8_names.clear();  // damaged otherwise: its own refusal stands
        source->hide_bits({});
      }
    }
  }
  if (opened.archive == nullptr) return fail(std::move(opened.error));
  const auto size = source->file().size();
  const std::uint64_t archive_size = size && *size > source->start() ? *size - source->start() : 0;
  std::vector<std::uint64_t> local_offsets = agreeing_local_offsets(*source, opened.archive, archive_size);
  ZipArchive archive(std::move(source), opened.archive, unmarked_names);
  archive.false_utf8_names_ = std::move(false_utf8_names);
  archive.local_offsets_ = std::move(local_offsets);
  archive.archive_size_ = archive_size;
  return archive;
}

std::uint64_t ZipArchive::entry_count() const {
  const auto hold = shared_->hold();
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::uint64_t ZipArchive::start() const { return source_->start(); }

Error ZipArchive::reader_error() const { return describe(zip_get_error(archive_), source_.get()); }

Result<ZipEntry> ZipArchive::entry(std::uint64_t index) {
  // Marked UTF-8 and not: libzip refused the archive for some such names
  // (their flag is hidden from it now) and lets others through, as it checks
  // only the shape of each sequence (overlong forms, surrogates).
  const auto hold = shared_->hold();
  const auto false_utf8 = [this, index](std::string_view raw) -> Result<ZipEntry> {
    std::string shown = escape_for_display(raw);
    zip_stat_t st;
    const bool sized = zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0;
    Error refused = about_entry(shown, plain_error(std::string(kNameNotUtf8)));
    return ZipEntry{std::move(shown), sized ? st.size : 0, std::move(refused)};
  };
  if (std::ranges::binary_search(false_utf8_names_, index)) {
    const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return fail(about_entry(entry_by_place(index), reader_error()));
    return false_utf8(raw);
  }
  auto name = entry_name(index);
  if (!name) return fail(about_entry(entry_by_place(index), name.error()));
  // Every name read as unmarked comes out well-formed.
  if (decode_utf8_lossy(*name) != *name) return false_utf8(*name);
  zip_stat_t st;
  if (zip_stat_index(archive_, index, 0, &st) != 0) return fail(about_entry(*name, reader_error()));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method != ZIP_EM_NONE) {
    return fail(about_entry(*name, reader_failure(ZIP_ER_ENCRNOTSUPP)));
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) == 0) return fail(about_entry(*name, reader_failure(ZIP_ER_COMPNOTSUPP)));
  if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
    return fail(about_entry(*name, unsupported_method(static_cast<std::uint16_t>(st.comp_method))));
  }
  return ZipEntry{std::move(*name), (st.valid & ZIP_STAT_SIZE) ? st.size : 0};
}

std::string ZipArchive::entry_label(std::uint64_t index) {
  auto name = entry_name(index);
  return name ? std::move(*name) : entry_by_place(index);
}

Result<std::string> ZipArchive::entry_name(std::uint64_t index) {
  // ENC_STRICT is the application note's rule, applied by libzip while it reads
  // the directory: a 0x7075 Unicode Path field whose CRC-32 matches the stored
  // name replaces it; that name, or one with bit 11 set, is UTF-8 (validated)
  // and comes back as it is; any other is converted from code page 437. ENC_RAW
  // is the same name without that conversion. So both alike means a name the
  // entry marked UTF-8, or plain ASCII: libzip's reading stands. Otherwise
  // ENC_RAW holds the unmarked name's stored bytes, and the host and the
  // user's code page decide.
  const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(archive_, index, ZIP_FL_ENC_STRICT);
  if (raw == nullptr || strict == nullptr) return fail(reader_error());
  const std::string_view raw_name(raw);
  const std::string_view strict_name(strict);
  if (raw_name == strict_name) return std::string(strict_name);

  zip_uint8_t host = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &host, nullptr) != 0) return fail(reader_error());
  switch (unmarked_name_encoding(raw_name, host, unmarked_names_)) {
    case NameEncoding::utf8: return std::string(raw_name);
    case NameEncoding::cp437: return decode_oem(raw_name, OemCodePage::cp437);
    case NameEncoding::cp850: return decode_oem(raw_name, OemCodePage::cp850);
  }
  return std::string(strict_name);
}

namespace {

// A local header's fixed part and, most of the time, its name and extra
// fields are read with the first compressed bytes, in one read: names and
// extra fields longer than this cost a second read.
constexpr std::size_t kHeaderRoom = 1024;

// Fills `out` from `offset` as far as the file goes: how many bytes it holds.
Result<std::size_t> read_whole(fs::File& file, std::uint64_t offset, std::span<std::byte> out) {
  std::size_t total = 0;
  while (total < out.size()) {
    auto got = file.read_at(offset + total, out.subspan(total));
    if (!got) return fail(got.error());
    if (*got == 0) break;
    total += *got;
  }
  return total;
}

}  // namespace

Result<ZipEntryData> ZipArchive::open_data(std::uint64_t index) {
  auto hold = shared_->hold();
  if (index >= local_offsets_.size()) return open_through_libzip(index, hold);
  std::string label = entry_label(index);
  zip_stat_t st;
  if (zip_stat_index(archive_, index, 0, &st) != 0) return fail(about_entry(label, reader_error()));
  const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE;
  const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_STORE;
  const bool plain = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method == ZIP_EM_NONE;
  // Whatever else is left to libzip, and its own refusal.
  if (!(deflated || stored) || !plain) return open_through_libzip(index, hold);
  zip_uint16_t length = 0;
  const zip_uint8_t* field = zip_file_extra_field_get_by_id(archive_, index, kExtendedTimestampId, 0, &length, ZIP_FL_CENTRAL);
  const std::optional<std::int64_t> central_time =
      field ? extended_timestamp_mtime(std::span(reinterpret_cast<const std::byte*>(field), length)) : std::nullopt;
  std::unique_ptr<InflateScratch> scratch;
  if (!shared_->spare_scratches.empty()) {
    scratch = std::move(shared_->spare_scratches.back());
    shared_->spare_scratches.pop_back();
  }
  hold.unlock();
  if (!scratch) scratch = std::make_unique<InflateScratch>();

  // An entry without data needs none of its header, as libzip reads it.
  ZipEntryData::Place place{.file = &source_->file()};
  std::span<const std::byte> ahead;
  std::optional<std::int64_t> local_time;
  if (st.comp_size > 0) {
    const std::uint64_t local = local_offsets_[index];
    const std::uint64_t at = source_->start() + local;
    const std::uint64_t room = local < archive_size_ ? archive_size_ - local : 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(
        {kInflateInputSize, room, st.comp_size > kInflateInputSize ? kInflateInputSize : kHeaderRoom + st.comp_size});
    const std::span<std::byte> first(scratch->input.get(), static_cast<std::size_t>(wanted));
    auto got = read_whole(source_->file(), at, first);
    if (!got) {
      hold.lock();
      shared_->spare_scratches.push_back(std::move(scratch));
      return fail(about_entry(label, got.error()));
    }
    const std::span<const std::byte> read = first.first(*got);
    const auto header = read_local_header(read);
    const auto data = header ? entry_data_offset(local, *header, st.comp_size, archive_size_) : std::nullopt;
    if (!data) {
      // No local header where the directory says, or data past the
      // archive's end: libzip's reading and its failure, as ever.
      hold.lock();
      shared_->spare_scratches.push_back(std::move(scratch));
      return open_through_libzip(index, hold);
    }
    if (!central_time) {
      if (auto extra = local_extra_fields(read, *header)) {
        local_time = timestamp_in(*extra);
      } else {
        std::vector<std::byte> fields(header->extra_length);
        auto whole = read_whole(source_->file(), at + kLocalHeaderSize + header->name_length, fields);
        if (whole && *whole == fields.size()) local_time = timestamp_in(fields);
      }
    }
    const std::uint64_t in_hand = read.size() > header->length ? read.size() - header->length : 0;
    const std::uint64_t taken = std::min<std::uint64_t>(in_hand, st.comp_size);
    ahead = read.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(header->length, read.size())),
                         static_cast<std::size_t>(taken));
    place.next = source_->start() + *data + taken;
    place.left = st.comp_size - taken;
    place.checks_crc = stored;
  }
  return ZipEntryData(place, deflated, st.size, st.crc, shared_.get(), std::move(scratch), std::move(label),
                      entry_time(central_time, local_time, st), ahead);
}

Result<ZipEntryData> ZipArchive::open_through_libzip(std::uint64_t index, std::unique_lock<std::mutex>& hold) {
  std::string label = entry_label(index);
  zip_stat_t st;
  if (zip_stat_index(archive_, index, 0, &st) != 0) return fail(about_entry(label, reader_error()));
  // Deflate data is read as it is stored and decoded here, faster than
  // libzip's own path through zlib, and outside the lock; stored data needs
  // no decoding.
  const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE;
  zip_file* file = zip_fopen_index(archive_, index, deflated ? ZIP_FL_COMPRESSED : 0);
  if (file == nullptr) return fail(about_entry(label, reader_error()));
  const std::optional<std::int64_t> modified = modified_ns_held(index);
  std::unique_ptr<InflateScratch> scratch;
  if (deflated && !shared_->spare_scratches.empty()) {
    scratch = std::move(shared_->spare_scratches.back());
    shared_->spare_scratches.pop_back();
  }
  hold.unlock();
  if (deflated && !scratch) scratch = std::make_unique<InflateScratch>();
  const ZipEntryData::Place place{.libzip = file, .source = source_.get()};
  return ZipEntryData(place, deflated, st.size, st.crc, shared_.get(), std::move(scratch), std::move(label), modified,
                      {});
}

std::optional<std::int64_t> ZipArchive::modified_ns(std::uint64_t index) {
  const auto hold = shared_->hold();
  return modified_ns_held(index);
}

std::optional<std::int64_t> ZipArchive::modified_ns_held(std::uint64_t index) {
  // The central header's copy holds the modification time alone; the local
  // header's may be the only one there is.
  std::optional<std::int64_t> seconds[2];
  for (int i = 0; const zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* field = zip_file_extra_field_get_by_id(archive_, index, kExtendedTimestampId, 0, &length, where);
    if (field != nullptr) seconds[i] = extended_timestamp_mtime(std::span(reinterpret_cast<const std::byte*>(field), length));
    if (seconds[i++]) break;
  }
  zip_stat_t st;
  if (zip_stat_index(archive_, index, 0, &st) != 0) st.valid = 0;
  return entry_time(seconds[0], seconds[1], st);
}

ZipEntryData::ZipEntryData(Place place, bool deflated, std::uint64_t declared_size, std::uint32_t declared_crc,
                           SharedReading* shared, std::unique_ptr<InflateScratch> scratch, std::string label,
                           std::optional<std::int64_t> modified_ns, std::span<const std::byte> ahead)
    : place_(place),
      deflated_(deflated),
      declared_size_(declared_size),
      declared_crc_(declared_crc),
      shared_(shared),
      scratch_(std::move(scratch)),
      label_(std::move(label)),
      modified_ns_(modified_ns) {
  if (deflated_) {
    scratch_->decoder.restart();
    if (!ahead.empty()) scratch_->decoder.give(ahead);
  } else {
    stored_ahead_ = ahead;
  }
}

ZipEntryData::ZipEntryData(ZipEntryData&& other) noexcept
    : place_(std::exchange(other.place_, {})),
      deflated_(other.deflated_),
      declared_size_(other.declared_size_),
      declared_crc_(other.declared_crc_),
      delivered_(other.delivered_),
      shared_(other.shared_),
      scratch_(std::move(other.scratch_)),
      stored_ahead_(other.stored_ahead_),
      crc_(other.crc_),
      input_ended_(other.input_ended_),
      stream_ended_(other.stream_ended_),
      label_(std::move(other.label_)),
      modified_ns_(other.modified_ns_) {}

ZipEntryData& ZipEntryData::operator=(ZipEntryData&& other) noexcept {
  if (this != &other) {
    close();
    place_ = std::exchange(other.place_, {});
    deflated_ = other.deflated_;
    declared_size_ = other.declared_size_;
    declared_crc_ = other.declared_crc_;
    delivered_ = other.delivered_;
    shared_ = other.shared_;
    scratch_ = std::move(other.scratch_);
    stored_ahead_ = other.stored_ahead_;
    crc_ = other.crc_;
    input_ended_ = other.input_ended_;
    stream_ended_ = other.stream_ended_;
    label_ = std::move(other.label_);
    modified_ns_ = other.modified_ns_;
  }
  return *this;
}

ZipEntryData::~ZipEntryData() { close(); }

void ZipEntryData::close() {
  if (place_.libzip == nullptr && !scratch_) return;  // moved from, or closed
  const auto hold = shared_->hold();
  if (place_.libzip != nullptr) zip_fclose(std::exchange(place_.libzip, nullptr));
  if (scratch_) shared_->spare_scratches.push_back(std::move(scratch_));
}

Result<std::size_t> ZipEntryData::read(std::span<std::byte> buffer) {
  auto got = checked_read(buffer);
  if (!got) return fail(about_entry(label_, got.error()));
  return got;
}

Result<std::size_t> ZipEntryData::checked_read(std::span<std::byte> buffer) {
  auto got = deflated_ ? read_inflated(buffer) : read_stored(buffer);
  if (!got) return got;
  delivered_ += *got;
  // libzip lets data end short of its declared size when the CRC-32 of what
  // came matches, and notices data running past it only at the end: check
  // both here, before more of a damaged entry is written.
  if (delivered_ > declared_size_ || (*got == 0 && delivered_ != declared_size_)) {
    return fail(reader_failure(kZipErrorDataLength));
  }
  // libzip skips the CRC-32 check for entries without data; that of no bytes is 0.
  if (*got == 0 && delivered_ == 0 && declared_crc_ != 0) return fail(reader_failure(ZIP_ER_CRC));
  return got;
}

Result<std::size_t> ZipEntryData::read_compressed(std::span<std::byte> buffer) {
  return place_.libzip != nullptr ? read_from_libzip(buffer) : read_by_position(buffer);
}

// The next bytes libzip gives: a stored entry's data, checked, or a Deflate
// entry's compressed bytes; under the lock, which the caller's work after it is not.
Result<std::size_t> ZipEntryData::read_from_libzip(std::span<std::byte> buffer) {
  const auto hold = shared_->hold();
  const zip_int64_t got = zip_fread(place_.libzip, buffer.data(), buffer.size());
  if (got < 0) return fail(describe(zip_file_get_error(place_.libzip), place_.source));
  return static_cast<std::size_t>(got);
}

// The next bytes of the entry's range, without the lock: other threads read
// other ranges of the same file meanwhile. A file cut short since it was
// opened ends the data early, as libzip says it.
Result<std::size_t> ZipEntryData::read_by_position(std::span<std::byte> buffer) {
  if (place_.left == 0) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), place_.left));
  auto got = place_.file->read_at(place_.next, buffer.first(wanted));
  if (!got) return fail(got.error());
  if (*got == 0) return fail(reader_failure(ZIP_ER_EOF));
  place_.next += *got;
  place_.left -= *got;
  return got;
}

// Stored data read by position is checked here: its CRC-32 once it ends,
// before its end is reported, as libzip checks what it reads itself.
Result<std::size_t> ZipEntryData::read_stored(std::span<std::byte> buffer) {
  if (place_.libzip != nullptr) return read_from_libzip(buffer);
  std::size_t got = 0;
  if (!stored_ahead_.empty()) {
    got = std::min(buffer.size(), stored_ahead_.size());
    std::memcpy(buffer.data(), stored_ahead_.data(), got);
    stored_ahead_ = stored_ahead_.subspan(got);
  } else {
    auto read = read_by_position(buffer);
    if (!read) return read;
    got = *read;
  }
  if (got > 0) {
    crc_ = crc32_update(crc_, buffer.first(got));
    return got;
  }
  if (place_.checks_crc && crc_ != declared_crc_) return fail(reader_failure(ZIP_ER_CRC));
  return 0;
}

// Judged as libzip judges the data it decodes itself: a stream that is not
// Deflate fails as damaged compressed data; one cut short, or
// followed by more bytes, ends where its data does and is left to the checks
// of CRC-32 and size.
Result<std::size_t> ZipEntryData::read_inflated(std::span<std::byte> buffer) {
  DeflateDecoder& decoder = scratch_->decoder;
  while (!stream_ended_) {
    if (decoder.needs_input() && !input_ended_) {
      auto got = read_compressed(std::span(scratch_->input.get(), kInflateInputSize));
      if (!got) return got;
      if (*got == 0) input_ended_ = true;
      decoder.give(std::span<const std::byte>(scratch_->input.get(), *got));
    }
    const DeflateDecoder::Step step = decoder.decode(buffer);
    if (step.damaged) return fail(reader_failure(ZIP_ER_COMPRESSED_DATA));
    if (step.finished || (step.produced == 0 && input_ended_ && decoder.needs_input())) stream_ended_ = true;
    if (step.produced > 0) {
      crc_ = crc32_update(crc_, buffer.first(step.produced));
      return step.produced;
    }
  }
  if (crc_ != declared_crc_) return fail(reader_failure(ZIP_ER_CRC));
  return 0;
}

}  // namespace ondaria
