#pragma once
// How many files and sockets the process may hold open at once.
#include <cstddef>
#include <optional>

namespace ondaria {

// Raises the process's limit on open descriptors to the most it may have, so
// that connections to the bridge and the jobs' files do not share the low
// default. The limit in force afterwards; none where the system counts no
// limit that sockets and files share.
std::optional<std::size_t> raise_open_file_limit();

}  // namespace ondaria
