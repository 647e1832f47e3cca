#include "platform/target_names.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/secure_random.hpp"

namespace ondaria::fs {

bool is_plain_name(const std::string& name, std::string_view separators) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(separators) == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string below_text_of(TargetParts parts, char separator, const std::string* last) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  if (last) {
    if (!text.empty()) text += separator;
    text += *last;
  }
  return text;
}

std::string job_token() {
  std::array<std::byte, 8> bytes{};
  if (!secure_random_bytes(bytes)) {
    // Uniqueness only has to hold among the jobs writing one folder; the
    // clock and the library's own source stand in when the system's fails.
    std::random_device device;
    auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ device();
    for (auto& b : bytes) {
      b = static_cast<std::byte>(seed);
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string text;
  for (std::byte b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(b));
    text += hex;
  }
  return text;
}

std::string temporary_name(const std::string& token, std::uint64_t n) {
  return ".ondaria-" + token + "-" + std::to_string(n) + ".tmp";
}

}  // namespace ondaria::fs
