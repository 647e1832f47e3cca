#pragma once
// What every step of one job shares: where its events go, the operation, the
// byte counters, the destination it writes below, what it does with files
// already there, the source it reads through and, under move, the sources
// waiting to be deleted and the files already written.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/job_seams.hpp"
#include "ops/operation_kind.hpp"
#include "ops/progress_totals.hpp"
#include "ops/source_guard.hpp"
#include "ops/source_removals.hpp"
#include "ops/written_files.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"
#include "text/oem_code_pages.hpp"

namespace ondaria {

// A target as the names below the destination, outermost first; the first is
// the top-level source's own name.
using TargetPath = std::vector<std::string>;

// How a failure names a target: its path below the top-level source's own
// target ("sub/dato.bin"), or that name itself for the source's own target.
inline std::string shown_path(const TargetPath& target) {
  if (target.size() <= 1) return target.empty() ? std::string() : target.front();
  return fs::TargetTree::below_text(std::span(target).subspan(1));
}

// A source entry that was no longer what its listing showed, named as the
// job shows its target; any other error as it is.
inline Error source_error(Error error, const TargetPath& target) {
  if (!fs::is_source_changed(error)) return error;
  return fs::source_changed_at(shown_path(target));
}

// The runner's line for a source that failed, and the folder walk's for one
// file below a folder source that failed while the rest went on.
inline std::string failure_line(std::string_view source_name, std::string_view text) {
  return "Error procesando " + std::string(source_name) + ": " + std::string(text);
}

// What became of one file: written, or left where it was (its source too)
// because its target already existed and the request said to keep it.
enum class FileOutcome { written, kept };

struct Job {
  AppHandle app;
  OperationKind kind;
  ProgressTotals& totals;
  fs::TargetTree& tree;
  SourceRemovals& removals;
  std::unique_ptr<std::byte[]> chunk = nullptr;  // the chunk buffer, made at the first chunk read
  OnExisting on_existing = OnExisting::replace;
  // The user's code page, for archive names that do not say theirs.
  OemCodePage unmarked_names = OemCodePage::cp437;
  WrittenFiles written{};               // under move: every file put in place so far
  std::uint32_t reported_failures = 0;  // files below a folder that failed and were logged on the spot
  const SourceGuard* guard = nullptr;   // the job's sources, never written over; none outside a job
  std::shared_ptr<fs::SourceTree> source;  // the top-level source in hand, read only through it
  JobSeams seams{};
};

}  // namespace ondaria
