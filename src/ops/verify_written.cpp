#include "ops/verify_written.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ops/content_hash.hpp"
#include "ops/file_progress.hpp"
#include "ops/job_control.hpp"
#include "platform/read_back.hpp"
#include "zip/crc32.hpp"

namespace ondaria {
namespace {

using Reader = std::function<Result<std::size_t>(std::span<std::byte>)>;

// Fills `into` from `read` unless the end comes first; how much it holds.
Result<std::size_t> fill(const Reader& read, std::span<std::byte> into) {
  std::size_t held = 0;
  while (held < into.size()) {
    auto got = read(into.subspan(held));
    if (!got) return fail(got.error());
    if (*got == 0) break;
    held += *got;
  }
  return held;
}

// Told the offset reached after each chunk; an error ends the reading.
using ChunkDone = std::function<Status(std::uint64_t)>;

// Files from this length on have their source hashed beside the reading back.
constexpr std::uint64_t kHashBesideFrom = std::uint64_t{16} << 20;
constexpr std::size_t kChunkOfItsOwn = std::size_t{1} << 20;

// The XXH3-128 of everything `read` gives, read into `chunk`.
Result<Digest> digest_of(const Reader& read, std::span<std::byte> chunk, const ChunkDone& done) {
  ContentHash state;
  if (!state.ready()) return fail(no_memory_to_verify());
  for (;;) {
    auto got = fill(read, chunk);
    if (!got) return fail(got.error());
    state.add(chunk.first(*got));
    if (auto told = done(state.length()); !told) return fail(told.error());
    if (*got < chunk.size()) break;
  }
  return state.digest();
}

// The seam a test uses to change the written file just before it is read back.
void before_reading_back(Job& job, fs::File& written, const std::string& shown) {
  if (job.seams.before_read_back) job.seams.before_read_back(written, shown);
}

}  // namespace

Error mismatch(const std::string& shown) { return plain_error(std::string(kVerifyMismatch) + shown); }
Error no_memory_to_verify() { return plain_error("sin memoria para verificar"); }

Status verify_copy(Job& job, ChunkBuffer& buffer, fs::File& source, fs::File& written, std::string_view name,
                   const std::string& shown) {
  before_reading_back(job, written, shown);
  auto back = fs::read_back(written);
  if (!back) return fail(back.error());
  if (auto moved = source.seek(0); !moved) return moved;
  auto length = written.size();
  if (!length) return fail(length.error());
  const std::string text = std::string(kVerifyingText) + std::string(name);
  job.say_progress(text);  // said once even for an empty file
  FileProgress progress(job, text, FilePass::verifying);
  const std::span<std::byte> chunk = buffer.get();
  const Reader read_target = [&back](std::span<std::byte> b) { return back->read(b); };
  const Reader read_source = [&source](std::span<std::byte> b) { return source.read(b); };
  const ChunkDone unsaid = [&job](std::uint64_t) -> Status {
    if (job.stopped()) return fail(stopped_error());
    return {};
  };
  const ChunkDone said = [&progress](std::uint64_t at) { return progress.reach(at); };

  Result<Digest> from_source = fail(Error{});
  Result<Digest> from_target = fail(Error{});
  if (*length < kHashBesideFrom) {
    from_source = digest_of(read_source, chunk, unsaid);
    if (!from_source) return fail(from_source.error());
    from_target = digest_of(read_target, chunk, said);
  } else {
    // The source, mostly still in the cache, is hashed on a thread of its
    // own while the copy comes back from storage: the check then costs
    // about one more read of the data.
    std::atomic<bool> target_failed{false};
    const ChunkDone source_said = [&](std::uint64_t at) -> Status {
      if (target_failed.load(std::memory_order_relaxed)) return fail(Error{});
      return unsaid(at);
    };
    auto own = std::make_unique_for_overwrite<std::byte[]>(kChunkOfItsOwn);
    {
      std::jthread hashing([&] { from_source = digest_of(read_source, {own.get(), kChunkOfItsOwn}, source_said); });
      from_target = digest_of(read_target, chunk, said);
      if (!from_target) target_failed.store(true, std::memory_order_relaxed);
    }
    if (from_target && !from_source) return fail(from_source.error());
  }
  if (!from_target) return fail(from_target.error());
  if (!(*from_target == *from_source)) return fail(mismatch(shown));
  if (auto done = progress.finish(from_target->length); !done) return done;
  job.totals.file_verified();
  return {};
}

Status verify_entry(Job& job, ChunkBuffer& buffer, fs::File& written, std::uint32_t crc, std::string_view name,
                    const std::string& shown) {
  before_reading_back(job, written, shown);
  auto back = fs::read_back(written);
  if (!back) return fail(back.error());
  const std::string text = std::string(kVerifyingText) + std::string(name);
  job.say_progress(text);  // said once even for an empty file
  FileProgress progress(job, text, FilePass::verifying);
  const std::span<std::byte> chunk = buffer.get();
  std::uint32_t read_crc = 0;
  std::uint64_t at = 0;
  for (;;) {
    if (job.stopped()) return fail(stopped_error());
    auto got = back->read(chunk);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    read_crc = crc32_update(read_crc, chunk.first(*got));
    at += *got;
    if (auto said = progress.reach(at); !said) return said;
  }
  if (read_crc != crc) return fail(mismatch(shown));
  if (auto said = progress.finish(at); !said) return said;
  job.totals.file_verified();
  return {};
}

}  // namespace ondaria
