#pragma once
// Reading the platform's mapping listing: lines such as "Z:\: => C:\target".
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/records.hpp"

namespace ondaria {

class DrivePlatform;

// How the text after the arrow becomes the target.
enum class ListedTarget {
  trimmed,  // white space at both ends removed: `subst` pads its lines
  exact,    // only the one blank written after the arrow removed
};

// One listing line (its end already removed) as a mapping, or nothing when it
// does not parse.
std::optional<DriveMapping> parse_subst_line(std::string_view line, ListedTarget form = ListedTarget::trimmed);

// Every mapping of a decoded listing, in line order; duplicates stay.
std::vector<DriveMapping> parse_subst_listing(std::string_view text, ListedTarget form = ListedTarget::trimmed);

// Runs the listing and parses it in the form the platform states; a failure
// is the user's message.
std::expected<std::vector<DriveMapping>, std::string> query_subst_mappings(DrivePlatform& platform);

// The first mapping whose letter equals the wanted one, ASCII case ignored.
std::optional<DriveMapping> find_mapping(std::span<const DriveMapping> mappings, std::string_view letter);

}  // namespace ondaria
