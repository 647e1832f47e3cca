#pragma once
#include <expected>
#include <string>
#include <vector>

#include "ipc/records.hpp"

namespace ondaria {

// What the sources hold, counted as a deletion of them would meet it (the
// source folders themselves among the folders, nothing followed), so the
// page can ask before it starts one. Reads only. The error names what could
// not be read.
std::expected<SourceCounts, std::string> measure_sources(const std::vector<std::string>& sources);

}  // namespace ondaria
