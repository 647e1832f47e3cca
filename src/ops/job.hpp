#pragma once
// One job as an object: what it was asked to do, its stop, its counts, the
// trees it reads and writes, and what every thread working for it shares.
// The job's own thread walks its sources in order; files and archive entries
// are written by its workers (file_workers.hpp), each with a buffer of its own.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/events.hpp"
#include "ipc/records.hpp"
#include "ops/job_pause.hpp"
#include "ops/job_seams.hpp"
#include "ops/operation_plan.hpp"
#include "ops/progress_totals.hpp"
#include "ops/read_archives.hpp"
#include "ops/shared_target_tree.hpp"
#include "ops/source_guard.hpp"
#include "ops/source_removals.hpp"
#include "ops/written_files.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"
#include "text/oem_code_pages.hpp"

namespace ondaria {

class FileWorkers;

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

// The chunk buffer of one thread that writes files, made at its first chunk
// and never cleared: no byte of it is used before a read fills it, and
// clearing it per file dominated jobs of small files.
class ChunkBuffer {
 public:
  std::span<std::byte> get();

 private:
  std::unique_ptr<std::byte[]> bytes_;
};

// The files a move has put in place, shared by the job's workers. A file's
// look ("did this job write here?") and its placing are one step under the
// lock, so two sources that reach one target (letter case) never both land.
class WrittenByJob {
 public:
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // Under lock(): the set itself.
  WrittenFiles& files() { return files_; }

 private:
  std::mutex mutex_;
  WrittenFiles files_;
};

class Job {
 public:
  // `pause` is the starter's; none: a job nobody pauses.
  Job(AppHandle app, const OperationPlan& plan, std::stop_token stop, JobSeams seams = {},
      std::shared_ptr<JobPause> pause = {})
      : app(std::move(app)), plan(plan), stop_(std::move(stop)), pause_(std::move(pause)), seams(std::move(seams)) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // True once the job was asked to stop: seen by every thread of the job.
  bool stopped() const { return stop_.stop_requested(); }
  const std::stop_token& stop_token() const { return stop_; }
  // A check between chunks, files and entries: waits here while the job is
  // paused, then tells whether it was asked to stop.
  bool stops_here() const {
    if (pause_) pause_->hold(stop_);
    return stopped();
  }

  // The destination, opened once it exists; its removals under move go with it.
  void open_target(fs::TargetTree tree) {
    target_.emplace(std::move(tree));
    removals_.emplace(*target_, seams.before_removals);
  }
  SharedTargetTree& tree() { return *target_; }
  SourceRemovals& removals() { return *removals_; }

  // A progress event with the counts as they are now.
  void say_progress(std::string_view text) const;

  const AppHandle app;
  const OperationPlan& plan;

 private:
  std::stop_token stop_;
  std::shared_ptr<JobPause> pause_;

 public:
  const JobSeams seams;
  OnExisting on_existing = OnExisting::replace;
  // Each file written is read back and compared before it takes its name;
  // the bar counts its bytes in both passes.
  bool verify = false;
  // The user's code page, for archive names that do not say theirs.
  OemCodePage unmarked_names = OemCodePage::cp437;
  JobCounters totals;
  WrittenByJob written;                           // under move: every file put in place so far
  std::atomic<std::uint32_t> reported_failures{0};  // files below a folder that failed and were logged on the spot
  const SourceGuard* guard = nullptr;             // the job's sources, never written over; none outside a job
  std::shared_ptr<fs::SourceTree> source;         // the top-level source in hand; only the job's thread reads it
  FileWorkers* workers = nullptr;                 // where files go to be written; none: on the job's thread
  ChunkBuffer own_chunk;                          // the job thread's buffer
  ReadArchives read_archives;                     // directories the size pass read, for the extraction

 private:
  std::optional<SharedTargetTree> target_;
  std::optional<SourceRemovals> removals_;
};

}  // namespace ondaria
