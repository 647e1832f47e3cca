#pragma once
// Who wrote a temporary file, told well enough for a later process to know
// when that writer has certainly ended: the machine (on Linux, the process-id
// space) it ran on, its process id, and when it started, so a process that
// later took the same id is not taken for it. Implemented by
// process_marks_posix.cpp / _win32.cpp.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ondaria::fs {

struct ProcessMark {
  std::uint64_t host = 0;     // 0: unknown, never judged
  std::uint64_t pid = 0;
  std::uint64_t started = 0;  // in the system's own unit (Linux: clock ticks since boot; Windows: FILETIME)
  friend bool operator==(const ProcessMark&, const ProcessMark&) = default;
};

// This process's mark, read afresh (a forked child is not its parent);
// nothing when the system does not tell all of it.
std::optional<ProcessMark> own_process_mark();

// True only when the process `mark` names has certainly ended: it ran where
// `self` runs, and no process with its id is alive, or the one alive started
// at another time. Whatever cannot be told (another machine, a process we may
// not ask about) is taken as alive.
bool has_ended(const ProcessMark& mark, const ProcessMark& self);

// A short fixed-size key for the text that names a host; never 0.
std::uint64_t host_key(std::string_view text);

}  // namespace ondaria::fs
