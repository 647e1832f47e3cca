#pragma once
// The job's log as the page shows it, kept in a file the user chose.
#include <expected>
#include <string>
#include <vector>

namespace ondaria {

// Writes `lines` to `path` as UTF-8 text, each ended as this system ends
// lines. The file is written whole under a temporary name beside its place
// and takes it only then: a failure leaves what was there before.
std::expected<void, std::string> save_log(const std::string& path, const std::vector<std::string>& lines);

}  // namespace ondaria
