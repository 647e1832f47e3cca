#include "ops/verify_while_copying.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "ops/content_hash.hpp"
#include "ops/file_progress.hpp"
#include "ops/job_control.hpp"
#include "ops/verify_written.hpp"
#include "platform/file_extents.hpp"
#include "platform/read_back.hpp"

namespace ondaria {
namespace {

constexpr std::uint64_t kWindow = kVerifyWindow;
constexpr std::uint64_t kVerifiedAsWrittenFrom = std::uint64_t{16} << 20;

// How far the writing thread has written and the reading thread has read
// back. Either leaving early says so, and the other stops waiting for it.
class Windows {
 public:
  // Everything before `at` is written; `last`: the file ends there.
  void written(std::uint64_t at, bool last) {
    std::lock_guard lock(mutex_);
    written_ = at;
    ended_ = last;
    changed_.notify_all();
  }
  // Waits until the window from `at` may be written; false when the reading
  // left.
  bool room_from(std::uint64_t at) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reading_left_ || at < read_ + kWindowsAhead * kWindow; });
    return !reading_left_;
  }
  // The end of the next window to read back from `from`, once written;
  // nothing when the file ended at `from` or the writing left.
  std::optional<std::uint64_t> next_from(std::uint64_t from) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return writing_left_ || ended_ || written_ >= from + kWindow; });
    if (writing_left_ || written_ <= from) return std::nullopt;
    return std::min(written_, from + kWindow);
  }
  void read_back_to(std::uint64_t at) {
    std::lock_guard lock(mutex_);
    read_ = at;
    changed_.notify_all();
  }
  void writing_left() { leave(writing_left_); }
  void reading_left() { leave(reading_left_); }

 private:
  void leave(bool& side) {
    std::lock_guard lock(mutex_);
    side = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;
  std::uint64_t read_ = 0;
  bool ended_ = false;
  bool writing_left_ = false;
  bool reading_left_ = false;
};

// The reading thread: each window once on storage, read into a buffer of
// its own, hashed and said under "Verificando: ". When the writing leaves
// first, the digest of what was read back until then.
Result<Digest> read_back_as_written(Job& job, fs::File& out, Windows& windows, FileProgress& progress,
                                                   const std::string& shown) {
  ContentHash hash;
  if (!hash.ready()) return fail(no_memory_to_verify());
  ChunkBuffer own;
  const std::span<std::byte> chunk = own.get();
  std::uint64_t from = 0;
  while (auto end = windows.next_from(from)) {
    if (job.seams.before_window_read_back) job.seams.before_window_read_back(out, shown, from);
    auto back = fs::read_back_window(out, from, *end - from);
    if (!back) return fail(back.error());
    for (;;) {
      auto got = back->read(chunk);
      if (!got) return fail(got.error());
      if (*got == 0) break;  // a window shorter than written tells in the length compared
      hash.add(chunk.first(*got));
      if (auto said = progress.reach(hash.length()); !said) return fail(said.error());
    }
    windows.read_back_to(*end);
    from = *end;
  }
  return hash.digest();
}

// The writing thread: the source read into `buffer`, hashed, written, and
// each window handed to the reading. The source's digest, or nothing when
// the reading left first.
Result<std::optional<Digest>> write_hashing(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out,
                                            Windows& windows, FileProgress& progress, const std::string& shown) {
  ContentHash hash;
  if (!hash.ready()) return fail(no_memory_to_verify());
  const std::span<std::byte> chunk = buffer.get();
  bool first = true;
  std::uint64_t window = 0;
  const auto hand_over = [&](std::uint64_t to, bool last) -> Result<bool> {
    if (to > window)
      if (auto started = fs::start_writeback(out, window, to - window); !started) return fail(started.error());
    if (first) {
      first = false;
      if (job.seams.before_read_back) {
        job.seams.before_read_back(out, shown);
        if (auto back = out.seek(to); !back) return fail(back.error());  // where the seam may have moved it from
      }
    }
    windows.written(to, last);
    window = to;
    return last || windows.room_from(to);
  };
  for (;;) {
    if (job.stops_here()) return fail(stopped_error());
    auto got = in.read(chunk);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    const auto bytes = chunk.first(*got);
    hash.add(bytes);
    if (auto wrote = out.write(bytes); !wrote) return fail(wrote.error());
    if (auto said = progress.reach(hash.length()); !said) return fail(said.error());
    if (hash.length() - window >= kWindow) {
      auto handed = hand_over(hash.length(), false);
      if (!handed) return fail(handed.error());
      if (!*handed) return std::optional<Digest>();
    }
  }
  if (auto handed = hand_over(hash.length(), true); !handed) return fail(handed.error());
  if (auto said = progress.finish(hash.length()); !said) return fail(said.error());
  return std::optional<Digest>(hash.digest());
}

}  // namespace

Result<bool> verifies_while_copying(fs::File& in, const fs::SourceStamp& opened) {
  if (opened.size < kVerifiedAsWrittenFrom) return false;
  auto holes = fs::may_have_holes(in, opened);
  if (!holes) return fail(holes.error());
  return !*holes;
}

Status copy_verifying(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out, std::string_view name,
                      const std::string& shown) {
  const std::string text = std::string(kVerifyingText) + std::string(name);
  FileProgress writing(job, name);
  FileProgress verifying(job, text, FilePass::verifying);
  Windows windows;
  Result<Digest> from_target = fail(Error{});
  Result<std::optional<Digest>> from_source = fail(Error{});
  {
    std::jthread reading([&] {
      from_target = read_back_as_written(job, out, windows, verifying, shown);
      if (!from_target) windows.reading_left();
    });
    from_source = write_hashing(job, buffer, in, out, windows, writing, shown);
    if (!from_source || !*from_source) windows.writing_left();
  }
  // The side that failed first tells why (the writing stops short only when
  // the reading failed); the other only left after it.
  if (!from_target) return fail(from_target.error());
  if (!from_source) return fail(from_source.error());
  // What the file's name will point to, its length too, on storage first.
  if (auto flushed = fs::flush_written(out); !flushed) return flushed;
  if (!*from_source || !(*from_target == **from_source)) return fail(mismatch(shown));
  if (auto said = verifying.finish(from_target->length); !said) return said;
  job.totals.file_verified();
  return {};
}

}  // namespace ondaria
