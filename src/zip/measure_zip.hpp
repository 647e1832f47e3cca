#pragma once
// The size pass's look at one archive.
#include <cstdint>
#include <string>

#include "platform/error.hpp"

namespace ondaria {

// Sum of the declared uncompressed sizes of every entry (stuck at 2^64 - 1
// rather than wrapping); the reader's text on any failure. `path` is in the
// system's form.
Result<std::uint64_t> measure_zip(const std::string& path);

}  // namespace ondaria
