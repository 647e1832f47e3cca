#include "platform/process_marks.hpp"

namespace ondaria::fs {

std::uint64_t host_key(std::string_view text) {
  // FNV-1a: a stable key, not a secret; 0 stays free to mean "unknown".
  std::uint64_t key = 14695981039346656037ull;
  for (unsigned char c : text) {
    key ^= c;
    key *= 1099511628211ull;
  }
  return key == 0 ? 1 : key;
}

}  // namespace ondaria::fs
