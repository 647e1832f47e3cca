#pragma once
// ZIP archives under the extract operation.
#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/events.hpp"
#include "ops/progress_totals.hpp"
#include "platform/error.hpp"

namespace ondaria {

// True when the final name's extension is "zip" in any letter case.
bool is_zip_name(std::string_view path);

// Sum of the declared uncompressed sizes of every entry (saturating); the
// reader's text on any failure. `path` is in the system's form (to_long_path).
Result<std::uint64_t> measure_zip(const std::string& path);

// Unpacks one archive into its output folder (the target without its extension).
// `archive` and `target` are plain absolute paths.
Status extract_zip(const AppHandle& app, const std::string& archive, const std::string& target, OperationKind kind,
                   ProgressTotals& totals);

}  // namespace ondaria
