#pragma once
// The steps of a job below the runner. Sources are plain absolute paths, for
// what the log says, and are read only through the job's source tree;
// targets are names below the destination, reached only through the job's
// target tree.
#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "ops/job.hpp"
#include "ops/read_archives.hpp"
#include "platform/source_tree.hpp"
#include "platform/error.hpp"

namespace ondaria {

// The log line of a FIFO, socket or device left out, before its path.
inline constexpr std::string_view kSpecialLeftOut =
    "Elemento especial omitido (no se copian tuberias, sockets ni dispositivos): ";

// Why the size pass could not measure a source, and the path (the source or
// something below it) it could not read.
struct SizeFailure {
  std::string path;
  Error error;
};

// Bytes the job will write for one source, and the files (archive entries
// under extract) it will put in place. Links and special files inside a
// folder count 0: the copy walk skips them, and not following them keeps a
// link loop from making the walk endless. Archive names are read as the job
// reads them (`unmarked_names`, see ZipArchive::open).
struct SourceSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};
// A stop asked for on `stop` ends it between entries. Archives whose
// directory is worth keeping are kept in `read`, when given.
std::expected<SourceSize, SizeFailure> measure_source(const std::string& path, OperationKind kind,
                                                      OemCodePage unmarked_names, std::stop_token stop = {},
                                                      ReadArchives* read = nullptr);

// Under extract, before a file that is no archive is copied, then its name.
inline constexpr std::string_view kCopiedNotZip = "No es un archivo ZIP; se copia: ";

// Recreates the folder tree under target, processing every file; each link
// and special file left out is said in the log. Under move, each folder,
// the top one included, is queued for removal once its content is done; a
// folder still holding entries that stay (links, special files, files kept
// or refused) stays where it is. Skipped links and special files end the
// walk, after everything else, with an error saying so. A file or subfolder
// below that fails on its own is logged on the spot with its path, counted
// in job.reported_failures and left in the source, and the walk goes on; only
// the top folder failing (not listed, its target not made) or a stop ends it.
// After a stop, the folders it created and had not finished are removed
// where they are still empty.
Status process_folder(Job& job, const std::string& source, const TargetPath& target);

// A top-level file: an archive the plan unpacks goes to extract_zip; every
// other file to copy_file, on the job's own thread. `source` is the file's
// plain path, `file` the same file in job.source.
Result<FileOutcome> process_file(Job& job, const std::string& source, const fs::SourceFile& file,
                                 const TargetPath& target);

inline constexpr std::string_view kSourceChangedWhileCopied = "el origen cambio durante la copia: ";

// Copies one file in 1 MiB chunks under a temporary name, puts it in the
// target's place with the source's modification time, and under move queues
// the source for deletion. A target that exists is kept under "skip"; under
// move, a target this job wrote is never replaced. A source whose size or
// modification time is not the same after the last chunk as before the
// first fails, and nothing of it is put in place.
// `buffer` is the writing thread's own.
Result<FileOutcome> copy_file(Job& job, ChunkBuffer& buffer, const std::string& source, const fs::SourceFile& file,
                              const TargetPath& target);

// The two halves of copy_file: the source opened on the job's thread (the
// source tree is walked there only), then its copy written on any thread.
struct OpenedSource {
  std::string path;  // plain, for what the log says
  fs::SourceFile file;
  std::shared_ptr<fs::SourceTree> tree;  // the tree `file` is in, for its deletion under move
  fs::File in;
  fs::SourceStamp stamp;  // as it was opened
  TargetPath target;
  fs::TargetFolder target_folder;  // the target's folder entered, when the walk has it; else entered here
};
Result<OpenedSource> open_source_file(Job& job, const std::string& source, const fs::SourceFile& file,
                                      const TargetPath& target);
Result<FileOutcome> write_copy(Job& job, ChunkBuffer& buffer, OpenedSource& opened);

}  // namespace ondaria
