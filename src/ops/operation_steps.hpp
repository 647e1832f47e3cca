#pragma once
// The steps of a job below the runner. Sources are plain absolute paths, each
// converted with to_long_path when the system is called; targets are names
// below the destination, reached only through the job's target tree.
#include <cstdint>
#include <string>

#include "ops/job.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Bytes the job will write for one source. Links and special files inside a
// folder count 0: the copy walk skips them, and not following them keeps a
// link loop from making the walk endless.
Result<std::uint64_t> measure_source(const std::string& path, OperationKind kind);

// Recreates the folder tree under target, processing every file. Under move,
// each subfolder is queued for removal once its content is done; a folder
// still holding skipped entries (links, special files) stays where it is and
// the walk ends, after everything else, with an error saying so.
Status process_folder(Job& job, const std::string& source, const TargetPath& target);

// An archive under extract goes to extract_zip; every other file to copy_file.
Status process_file(Job& job, const std::string& source, const TargetPath& target);

// Copies one file in 1 MiB chunks under a temporary name, puts it in the
// target's place with the source's modification time, and under move queues
// the source for deletion.
Status copy_file(Job& job, const std::string& source, const TargetPath& target);

}  // namespace ondaria
