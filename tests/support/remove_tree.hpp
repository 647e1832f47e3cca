#pragma once
// Removes a test's folder and everything in it, however deep, never
// following a link out of it.
#include <string>

#include "platform/error.hpp"

namespace ondaria::testing_support {

Status remove_tree(const std::string& path);

}  // namespace ondaria::testing_support
