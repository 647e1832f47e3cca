// The scan job: every path below each folder source measured as Windows
// counts it; nothing is written.
#include <algorithm>
#include <vector>

#include "ops/count_entries.hpp"
#include "ops/counted_sources.hpp"
#include "ops/in_place_jobs.hpp"
#include "ops/job.hpp"
#include "ops/job_control.hpp"
#include "ops/job_end.hpp"
#include "ops/short_access_finder.hpp"
#include "paths/long_path.hpp"
#include "platform/source_tree.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {
namespace {

constexpr std::size_t kLinesShown = 1000;
constexpr std::string_view kNotAFolder = "solo se analizan carpetas";

// What the scan has met so far, over all its sources.
struct Census {
  Job& job;
  ShortAccessFinder finder;
  std::uint64_t measured = 0;
  std::uint64_t too_long = 0;
  std::uint64_t longest = 0;
  std::vector<LongPath> longest_paths;  // the longest too-long ones, longest first (the first met among equals)
};

void keep_if_longest(Census& c, std::uint64_t length, const std::string& folder, const std::string& name) {
  auto& kept = c.longest_paths;
  if (kept.size() == kLongestPathsShown && kept.back().length >= length) return;
  const auto at = std::ranges::find_if(kept, [&](const LongPath& p) { return p.length < length; });
  kept.insert(at, LongPath{length, join_path(folder, name)});
  if (kept.size() > kLongestPathsShown) kept.pop_back();
}

void say_progress(const Census& c, std::string_view text) {
  const ProgressTotals now = c.job.totals.now();
  emit_progress_by_entries(c.job.app, 0, 0, text, now.files_done, now.total_files);
}

// One path met below a source. `path` is built only for the lines that show it.
void met(Census& c, const std::string& folder, const std::string& name, std::uint64_t length, bool is_folder) {
  c.job.totals.file_done();
  ++c.measured;
  c.longest = std::max(c.longest, length);
  if (!too_long_for_windows(length, is_folder)) return;
  if (c.too_long < kLinesShown)
    emit_log(c.job.app, "Ruta larga (" + std::to_string(length) + " caracteres): " + join_path(folder, name),
             LogKind::info);
  ++c.too_long;
  c.finder.too_long(length, is_folder);
  keep_if_longest(c, length, folder, name);
}

// The length a name adds to its folder's path: its own and, unless the
// folder's path already ends in one (a root), a separator.
std::uint64_t added_length(const std::string& folder, const std::string& name) {
  const bool separated = folder.empty() || join_path(folder.substr(folder.size() - 1), name).size() == name.size() + 1;
  return count_utf16_units(name) + (separated ? 0 : 1);
}

struct Frame {
  fs::SourceFolder folder;
  std::uint64_t length;   // of the folder's plain path
  std::size_t path_size;  // of the walk's path text at this folder
  std::vector<fs::SourceEntry> entries;
  std::size_t next = 0;
};

// An explicit stack and one path text cut back as the walk climbs: trees may
// be thousands of levels deep.
Status scan_folder(Census& c, fs::SourceTree& tree, const std::string& plain) {
  std::string path = plain;
  std::vector<Frame> stack;
  const auto enter = [&](fs::SourceFolder folder, std::uint64_t length) -> Status {
    auto listing = tree.list(folder);
    if (!listing) return fail(listing.error());
    c.finder.enter(length);
    stack.push_back(Frame{std::move(folder), length, path.size(), std::move(listing->entries), 0});
    return {};
  };
  if (auto entered = enter(tree.root_folder(), count_utf16_units(plain)); !entered) return entered;
  const std::string top_name = display_name(plain);
  while (!stack.empty()) {
    if (c.job.stops_here()) return fail(stopped_error());
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      c.finder.leave(std::string_view(path).substr(0, frame.path_size));
      stack.pop_back();
      if (!stack.empty()) path.resize(stack.back().path_size);
      continue;
    }
    const fs::SourceEntry entry = frame.entries[frame.next++];
    path.resize(frame.path_size);
    const std::uint64_t length = frame.length + added_length(path, entry.name);
    const bool is_folder = entry.kind == fs::EntryKind::folder;
    met(c, path, entry.name, length, is_folder);
    if (!is_folder) continue;
    fs::SourceFolder child = fs::SourceTree::folder_in(frame.folder, entry);
    say_progress(c, entry.name);
    path = join_path(path, entry.name);
    if (auto entered = enter(std::move(child), length); !entered) {
      // A folder that cannot be read is said, and the rest is still measured.
      emit_log(c.job.app, failure_line(top_name, path + ": " + entered.error().text), LogKind::error);
      c.job.reported_failures.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return {};
}

Status scan_source(Census& c, const std::string& source) {
  const std::string long_path = to_long_path(source);
  auto named = fs::entry_as_named(long_path);
  if (!named) return fail(named.error());
  if (named->kind != fs::EntryKind::folder) return fail(plain_error(std::string(kNotAFolder)));
  auto tree = fs::SourceTree::open(long_path);
  if (!tree) return fail(tree.error());
  if (!(tree->root().identity == named->identity)) return fail(fs::source_changed());
  say_progress(c, display_name(source));
  // Windows' own count is of the plain form, never the extended one.
  return scan_folder(c, *tree, display_path(source));
}

}  // namespace

void run_scan(const AppHandle& app, const OperationRequest& request, const JobControls& controls,
              const OperationPlan& plan) {
  Job job(app, plan, controls.stop, controls.seams, controls.pause);
  const auto counted = count_sources(job, request);
  if (!counted) return;
  std::uint64_t below = 0;
  std::vector<std::string> sources;
  for (const CountedSource& source : *counted) {
    // The source itself is not measured: only what is below it.
    below = saturating_add(below, source.counts.entries() - (source.counts.folders > 0 ? 1 : 0));
    sources.push_back(source.path);
  }
  job.totals.set_totals(0, below);

  Census c{job, {}};
  std::uint32_t successes = 0;
  std::uint32_t errors = 0;
  std::vector<std::string> failed;  // as the request named them
  const auto failure = [&](std::size_t i) {
    ++errors;
    failed.push_back(request.sources[i]);
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& source = sources[i];
    if (job.stops_here()) return end_stopped(app, successes, errors, 0, 0, 0, failed);
    const std::uint32_t failures_before = job.reported_failures;
    auto done = scan_source(c, source);
    const bool failed_below = job.reported_failures != failures_before;
    if (!done && job.stopped()) {
      if (failed_below) failure(i);
      return end_stopped(app, successes, errors, 0, 0, 0, failed);
    }
    if (!done) {
      failure(i);
      emit_log(app, failure_line(display_name(source), done.error().text), LogKind::error);
    } else if (failed_below) {
      failure(i);
    } else {
      ++successes;
    }
  }

  if (c.too_long > kLinesShown)
    emit_log(app, "... y " + std::to_string(c.too_long - kLinesShown) + " rutas largas mas", LogKind::info);
  emit_log(app,
           "Rutas demasiado largas para Windows: " + std::to_string(c.too_long) + " de " + std::to_string(c.measured) +
               " archivos y carpetas (la mas larga: " + std::to_string(c.longest) + " caracteres).",
           LogKind::info);
  ScanSummary summary{c.too_long, c.longest, std::nullopt, 0, std::move(c.longest_paths)};
  if (const auto& best = c.finder.best(); best && c.too_long > 0) {
    summary.suggested = best->folder;
    summary.covered = best->covered;
    emit_log(app,
             "Sugerencia: un acceso corto a " + best->folder + " deja dentro del limite " +
                 std::to_string(best->covered) + " de ellas.",
             LogKind::info);
  }
  const ProgressTotals now = job.totals.now();
  emit_progress_by_entries(app, 0, 0, "Completado", now.files_done, now.total_files);
  emit_log(app, summary_line(successes, errors), LogKind::summary);
  emit_finished(app, errors == 0 && successes >= 1, 0, 0, 0, failed, &summary);
}

}  // namespace ondaria
