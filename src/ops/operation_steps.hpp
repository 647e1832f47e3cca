#pragma once
// The steps of a job below the runner. Sources and targets are plain absolute
// paths; each step converts them with to_long_path when it calls the system.
#include <cstdint>
#include <string>

#include "ipc/events.hpp"
#include "ops/progress_totals.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Bytes the job will write for one source. Links and special files inside a
// folder count 0: the copy walk skips them, and not following them keeps a
// link loop from making the walk endless.
Result<std::uint64_t> measure_source(const std::string& path, OperationKind kind);

// Recreates the folder tree under target, processing every file. Under move,
// each subfolder is removed once its content is done; a folder still holding
// skipped entries (links, special files) stays where it is and the walk ends,
// after everything else, with an error saying so.
Status process_folder(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                      ProgressTotals& totals);

// An archive under extract goes to extract_zip; every other file to copy_file.
Status process_file(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                    ProgressTotals& totals);

// Copies one file in 1 MiB chunks (then deletes the source under move).
Status copy_file(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                 ProgressTotals& totals);

// Removes a folder and what is left in it, never following links. Takes the
// system's form of the name.
Status remove_folder_tree(const std::string& long_path);

}  // namespace ondaria
