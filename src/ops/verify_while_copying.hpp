#pragma once
// A large file's copy checked as it is written. The copy goes through the
// writing thread's buffer, the source hashed as it passes; each window of
// 16 MiB written is started on its way to storage, and a thread of its own
// waits until the window is there, has its cached pages dropped and reads it
// back, hashing, while later windows are still being written. So the check
// costs about one more read of the data, made beside the writing, instead of
// a flush and a second pass after it. The file is flushed whole before it
// takes its name; a mismatch fails it as verify_copy does.
#include <cstdint>
#include <string>
#include <string_view>

#include "ops/job.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

// Large enough that each window's own calls cost little, small enough that
// the reading back starts soon and ends soon after the writing.
inline constexpr std::uint64_t kVerifyWindow = std::uint64_t{16} << 20;
// How many windows the writing may run ahead of the reading back before it
// waits: so writing and reading take turns at the disk instead of the
// writing filling the cache first (on two processors, 1 ahead made the
// 2 GiB file 30% slower, 16 no faster than 4).
inline constexpr std::uint64_t kWindowsAhead = 4;

// Whether the copy of `in`, as stamped when opened, is checked so: not a
// file with holes (its copy skips them, verify_copy reads them back as
// zeros), nor one too small to pay for a thread.
Result<bool> verifies_while_copying(fs::File& in, const fs::SourceStamp& opened);

// Copies `in` to `out`, both new and at their start, and checks the copy
// as above. `name` is what progress events say, `shown` names the file in a
// mismatch. `buffer` is the writing thread's own.
Status copy_verifying(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out, std::string_view name,
                      const std::string& shown);

}  // namespace ondaria
