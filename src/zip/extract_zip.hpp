#pragma once
// ZIP archives under the extract operation.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/events.hpp"
#include "ops/progress_totals.hpp"
#include "platform/error.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

inline constexpr std::string_view kNoOutputFolderName = "el nombre del archivo no sirve como carpeta de salida";

// True when the final name's extension is "zip" in any letter case.
bool is_zip_name(std::string_view path);

// Sum of the declared uncompressed sizes of every entry (saturating); the
// reader's text on any failure. `path` is in the system's form (to_long_path).
Result<std::uint64_t> measure_zip(const std::string& path);

// Unpacks one archive into its output folder: `target` (names below the
// tree's root) without the extension of its final name. `archive` is a plain
// absolute path. Every file is written under a temporary name and put in
// place only when whole.
Status extract_zip(const AppHandle& app, const std::string& archive, fs::TargetTree& tree,
                   const std::vector<std::string>& target, ProgressTotals& totals);

// The same with `target` a plain absolute path; its folder is created and
// becomes the root below which the archive is written.
Status extract_zip(const AppHandle& app, const std::string& archive, const std::string& target, OperationKind kind,
                   ProgressTotals& totals);

}  // namespace ondaria
