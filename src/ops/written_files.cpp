#include "ops/written_files.hpp"

#include <string_view>

#include "paths/long_path.hpp"

namespace ondaria {
namespace {

// FNV-1a over the names as the system tells them apart, each closed by a
// byte no name holds.
std::uint64_t place_key(std::span<const std::string> place) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (const std::string& name : place) {
    for (const char c : name_key(name)) mix(static_cast<unsigned char>(c));
    mix(0);
  }
  return hash;
}

}  // namespace

void WrittenFiles::add(const fs::FileIdentity& identity, std::span<const std::string> place) {
  identities_.add(identity);
  places_.add(place_key(place));
}

bool WrittenFiles::contains(const fs::FileIdentity& identity) { return identities_.contains(identity); }

bool WrittenFiles::wrote_at(std::span<const std::string> place) { return places_.contains(place_key(place)); }

}  // namespace ondaria
