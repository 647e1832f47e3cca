#pragma once
// Reading back what a source tree lists and opens.
#include <cstddef>
#include <string>

#include "platform/fs.hpp"
#include "platform/source_tree.hpp"

namespace ondaria::testing_support {

// The entry of that name in a listing, or null.
inline const fs::SourceEntry* find(const fs::SourceListing& listing, const std::string& name) {
  for (const auto& entry : listing.entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

// What is left to read in `file`, up to the first failure.
inline std::string read_all(fs::File& file) {
  std::string text;
  std::byte chunk[256];
  for (;;) {
    auto got = file.read(chunk);
    if (!got || *got == 0) return text;
    text.append(reinterpret_cast<const char*>(chunk), *got);
  }
}

}  // namespace ondaria::testing_support
