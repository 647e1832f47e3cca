#include "platform/open_files.hpp"

namespace ondaria {

// Sockets and the jobs' file handles are kernel handles here, which have no
// per-process limit to raise or to share.
std::optional<std::size_t> raise_open_file_limit() { return std::nullopt; }

}  // namespace ondaria
