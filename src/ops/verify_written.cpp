#include "ops/verify_written.hpp"

#include <xxhash.h>

#include <functional>
#include <memory>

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

struct HashState {
  HashState() : state(XXH3_createState()) {
    if (state) XXH3_128bits_reset(state.get());
  }
  struct Free {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
  };
  std::unique_ptr<XXH3_state_t, Free> state;
};

Error mismatch(const std::string& shown) { return plain_error(std::string(kVerifyMismatch) + shown); }

// The seam a test uses to change the written file just before it is read back.
void before_reading_back(Job& job, fs::File& written, const std::string& shown) {
  if (job.seams.before_read_back) job.seams.before_read_back(written, shown);
}

}  // namespace

Status verify_copy(Job& job, ChunkBuffer& buffer, fs::File& source, fs::File& written, std::string_view name,
                   const std::string& shown) {
  before_reading_back(job, written, shown);
  auto back = fs::read_back(written);
  if (!back) return fail(back.error());
  if (auto moved = source.seek(0); !moved) return moved;
  const std::string text = std::string(kVerifyingText) + std::string(name);
  job.say_progress(text);  // said once even for an empty file
  FileProgress progress(job, text, FilePass::verifying);
  // Both files a half of the buffer at a time, so the bar moves evenly.
  const std::span<std::byte> whole = buffer.get();
  const std::span<std::byte> from_target = whole.first(whole.size() / 2);
  const std::span<std::byte> from_source = whole.subspan(whole.size() / 2);
  HashState target_hash, source_hash;
  if (!target_hash.state || !source_hash.state) return fail(plain_error("sin memoria para verificar"));
  const Reader read_target = [&back](std::span<std::byte> b) { return back->read(b); };
  const Reader read_source = [&source](std::span<std::byte> b) { return source.read(b); };
  std::uint64_t at = 0;
  for (;;) {
    if (job.stopped()) return fail(stopped_error());
    auto got_target = fill(read_target, from_target);
    if (!got_target) return fail(got_target.error());
    auto got_source = fill(read_source, from_source);
    if (!got_source) return fail(got_source.error());
    XXH3_128bits_update(target_hash.state.get(), from_target.data(), *got_target);
    XXH3_128bits_update(source_hash.state.get(), from_source.data(), *got_source);
    // Of different lengths: no need to read on.
    if (*got_target != *got_source) return fail(mismatch(shown));
    at += *got_target;
    if (auto said = progress.reach(at); !said) return said;
    if (*got_target < from_target.size()) break;
  }
  if (!XXH128_isEqual(XXH3_128bits_digest(target_hash.state.get()), XXH3_128bits_digest(source_hash.state.get())))
    return fail(mismatch(shown));
  if (auto said = progress.finish(at); !said) return said;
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
