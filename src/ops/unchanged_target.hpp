#pragma once
// The rule of on_existing "changed": an existing target with its source's
// size and modification time is taken as the same file and kept.
#include <cstdint>

namespace ondaria {

// Times are equal when they are, or when the target's is a whole step of a
// coarser clock (100 ns, 1 us, 1 ms, 10 ms: what NTFS, exFAT and others
// keep) and within that step of the source's: a copy on such a volume keeps
// its source's time only to that step. Whole seconds (FAT's 2 s) are not
// taken: a file changed a second after its copy, or any file whose times
// are whole seconds, would then be kept unchanged. Such a copy is replaced.
bool same_modification_time(std::int64_t source_ns, std::int64_t target_ns);

bool unchanged_target(std::uint64_t source_size, std::int64_t source_ns, std::uint64_t target_size,
                      std::int64_t target_ns);

}  // namespace ondaria
