#pragma once
// Fills a file the target tree is writing, as a job's copy would.
#include <span>
#include <string>

#include "platform/error.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::testing_support {

inline Status write_all(fs::PendingFile& file, const std::string& text) {
  return file.file().write(std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace ondaria::testing_support
