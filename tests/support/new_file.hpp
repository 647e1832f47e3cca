#pragma once
// A file a test writes its fixture into, at a path of any length. The product
// never needs this: it writes through its target tree.
#include <string>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria::testing_support {

// Creates a missing file or cuts an existing one to zero length.
Result<fs::File> create_or_truncate(const std::string& path);

}  // namespace ondaria::testing_support
