#include "ops/file_data_copy.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "ops/chunk_copy.hpp"
#include "ops/file_progress.hpp"
#include "ops/job_control.hpp"
#include "platform/file_extents.hpp"

namespace ondaria {
namespace {

// How much the system is asked to copy in one call. Each call then has its
// MiB events said after it. Larger spans cost fewer calls, which is most of
// the time of a large copy.
constexpr std::size_t kSystemSpan = std::size_t{16} << 20;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

class DataCopy {
 public:
  DataCopy(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out, std::string_view text)
      : job_(job), buffer_(buffer), in_(in), out_(out), progress_(job, text) {}

  // The whole file, from both files' start to the source's end.
  Status whole(std::uint64_t size_when_opened) {
    auto reached = copy_from(0, kNoLimit, size_when_opened);
    if (!reached) return fail(reached.error());
    return progress_.finish(*reached);
  }

  // Only the data; the holes between are passed over, and the target gets
  // the source's length as it is at the end.
  Status data_only() {
    if (auto kept = fs::keep_holes(out_); !kept) return kept;
    std::uint64_t at = 0;
    std::optional<std::uint64_t> ended_early;
    for (;;) {
      if (job_.stops_here()) return fail(stopped_error());
      auto data = fs::next_data(in_, at);
      if (!data) return fail(data.error());
      if (!*data) break;
      const fs::ByteRange range = **data;
      if (auto passed = progress_.reach(range.offset); !passed) return passed;  // the hole before it
      if (auto moved = in_.seek(range.offset); !moved) return moved;
      if (auto moved = out_.seek(range.offset); !moved) return moved;
      auto copied = copy_from(range.offset, range.end(), range.end());
      if (!copied) return fail(copied.error());
      if (*copied < range.end()) {
        // The data ended before its range did: the file was cut meanwhile, or
        // says a length it does not have (as some system files do). Its
        // end is where reading ended, as for any other file.
        ended_early = *copied;
        break;
      }
      at = range.end();
    }
    std::uint64_t length;
    if (ended_early) {
      length = *ended_early;
    } else {
      auto now = in_.size();
      if (!now) return fail(now.error());
      length = *now;
    }
    if (auto sized = fs::set_length(out_, length); !sized) return sized;
    return progress_.finish(length);
  }

 private:
  // Copies from both files' positions, which are at `at`, up to `limit` or
  // the source's end, and gives the offset reached. `expected_end` is where
  // the source should end: when the system copies nothing before it (some
  // files only read, as system files that report no size), reading tells
  // the real end.
  Result<std::uint64_t> copy_from(std::uint64_t at, std::uint64_t limit, std::uint64_t expected_end) {
    const std::uint64_t start = at;
    while (in_system_ && at < limit) {
      if (job_.stops_here()) return fail(stopped_error());
      auto copied = fs::copy_in_system(in_, out_, static_cast<std::size_t>(std::min<std::uint64_t>(kSystemSpan, limit - at)));
      if (!copied) return fail(copied.error());
      if (!*copied) {
        in_system_ = false;  // not for these two files: the buffer from here on
        break;
      }
      if (**copied == 0) {
        if (at != start && at >= expected_end) return at;
        break;
      }
      at += **copied;
      if (auto said = progress_.reach(at); !said) return fail(said.error());
      // The length it had when opened is copied: one more call only to hear
      // the end costs more than a small file's data. A file that grew
      // meanwhile is told by the look at its stamp after the copy.
      if (limit == kNoLimit && expected_end > 0 && at >= expected_end) return at;
    }
    if (at >= limit) return at;
    const ChunkReader read = [this, &at, limit](std::span<std::byte> chunk) -> Result<std::size_t> {
      const std::uint64_t left = limit - at;
      return in_.read(left < chunk.size() ? chunk.first(static_cast<std::size_t>(left)) : chunk);
    };
    const ChunkWritten written = [this, &at](std::size_t n) {
      at += n;
      return progress_.reach(at);
    };
    if (auto copied = copy_chunks(job_, buffer_, read, out_, written); !copied) return fail(copied.error());
    return at;
  }

  Job& job_;
  ChunkBuffer& buffer_;
  fs::File& in_;
  fs::File& out_;
  FileProgress progress_;
  bool in_system_ = true;
};

}  // namespace

Status copy_file_data(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out, const fs::SourceStamp& opened,
                      std::string_view text) {
  DataCopy copy(job, buffer, in, out, text);
  auto holes = fs::may_have_holes(in, opened);
  if (!holes) return fail(holes.error());
  return *holes ? copy.data_only() : copy.whole(opened.size);
}

}  // namespace ondaria
