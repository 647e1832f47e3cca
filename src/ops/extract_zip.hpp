#pragma once
// Unpacking ZIP archives under the extract operation.
#include <string>
#include <string_view>
#include <vector>

#include "ipc/events.hpp"
#include "ops/job.hpp"
#include "ops/progress_totals.hpp"
#include "platform/error.hpp"
#include "platform/source_tree.hpp"

namespace ondaria {

// The parts of an entry's name as they are written below the archive's
// output folder ("a/./b.txt" -> a, b.txt; "a/../d.txt" -> d.txt).
std::vector<std::string> output_parts(std::string_view name);

inline constexpr std::string_view kNoOutputFolderName = "el nombre del archivo no sirve como carpeta de salida";
inline constexpr std::string_view kNamesNoFile = "el nombre no nombra ningun archivo dentro de la carpeta de salida";

// Unpacks one archive into its output folder: `target` (names below the
// job's destination) without the extension of its final name. `archive` is a
// plain absolute path, for what the log says; `file` is the same archive in
// job.source, the only way it is opened. Every file is written under a
// temporary name and put in place only when whole. An entry that fails on
// its own (damaged data, a name that gives no file, a target in the way or
// that the job reads) is said on the spot and counted in
// job.reported_failures, and the others are still unpacked; only the archive
// itself failing (its directory unread, its output folder not made) or a
// stop ends it.
Status extract_zip(Job& job, const std::string& archive, const fs::SourceFile& file, const TargetPath& target);

}  // namespace ondaria
