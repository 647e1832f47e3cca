// The delete job. Everything runs on the job's own thread: a removal is one
// call per entry, which workers would only queue behind the file system's
// own lock on each folder.
#include <vector>

#include "ops/count_entries.hpp"
#include "ops/counted_sources.hpp"
#include "ops/deletion_refusal.hpp"
#include "ops/in_place_jobs.hpp"
#include "ops/job.hpp"
#include "ops/job_control.hpp"
#include "ops/job_end.hpp"
#include "paths/long_path.hpp"
#include "platform/source_tree.hpp"

namespace ondaria {
namespace {

constexpr std::string_view kFolderNotEmptied = "la carpeta no quedo vacia";

// What a deletion counts besides the job's own counters (entries removed
// and bytes freed): the files among those entries, for the closing line.
struct Deletion {
  Job& job;
  const ProtectedFolders& kept;
  std::uint64_t files_removed = 0;
  std::uint32_t failures = 0;  // entries below a source that stayed, each said on the spot
};

void say_progress(const Deletion& d, std::string_view text) {
  const ProgressTotals now = d.job.totals.now();
  emit_progress_by_entries(d.job.app, now.processed_bytes, now.total_bytes, text, now.files_done, now.total_files);
}

void removed(Deletion& d, fs::EntryKind kind, std::uint64_t size, std::string_view name) {
  d.job.totals.file_done();
  if (kind != fs::EntryKind::file) return;
  d.job.totals.add_processed(size);
  ++d.files_removed;
  emit_log(d.job.app, std::string(kRemovedLine) + std::string(name), LogKind::item);
}

// An entry below the source that stays: said with its path, the walk goes on.
void entry_failed(Deletion& d, const TargetPath& entry, const Error& error) {
  const std::string text = fs::is_source_changed(error) ? source_error(error, entry).text
                                                         : shown_path(entry) + ": " + error.text;
  emit_log(d.job.app, failure_line(entry.front(), text), LogKind::error);
  ++d.failures;
}

// One entry that is no folder, or a folder whose listing found a link in
// its place: whatever bears the name goes as itself when it is a link.
Status remove_leaf(fs::SourceTree& tree, const fs::SourceFolder& folder, const fs::SourceEntry& entry) {
  auto done = tree.remove_entry(folder, entry);
  if (done || !fs::is_source_changed(done.error())) return done;
  auto now = tree.look(folder, entry.name);
  if (!now || now->kind != fs::EntryKind::link) return done;
  return tree.remove_entry(folder, *now);
}

// One folder of the walk. Only its own name is kept: paths are put
// together from the stack when a line or a seam needs one, so a tree
// thousands of levels deep costs memory by its depth, not its depth squared.
struct Frame {
  fs::SourceFolder folder;
  std::string name;  // the top-level source's display name for the first
  std::vector<fs::SourceEntry> entries;
  std::size_t next = 0;
  bool keeps = false;  // something in it stays, so it stays too
};

// The names from the top-level source down to `entry` (when given) below the stack's folders.
TargetPath shown_at(const std::vector<Frame>& stack, std::size_t frames, const std::string* entry = nullptr) {
  TargetPath shown;
  shown.reserve(frames + 1);
  for (std::size_t i = 0; i < frames; ++i) shown.push_back(stack[i].name);
  if (entry) shown.push_back(*entry);
  return shown;
}

// The plain path of a folder to enter below the stack's folders, for the seams.
std::string plain_path(const std::string& source, const std::vector<Frame>& stack, const std::string& name) {
  std::string path = source;
  for (std::size_t i = 1; i < stack.size(); ++i) path = join_path(path, stack[i].name);
  return stack.empty() ? path : join_path(path, name);
}

Result<Frame> enter(Deletion& d, fs::SourceTree& tree, fs::SourceFolder folder, std::string name,
                    const std::string& source, const std::vector<Frame>& stack) {
  auto listing = tree.list(folder);
  if (!listing) return fail(listing.error());
  if (d.job.seams.after_listing) d.job.seams.after_listing(plain_path(source, stack, name));
  return Frame{std::move(folder), std::move(name), std::move(listing->entries), 0, false};
}

// The folder source's content, then the folder. An explicit stack: trees
// may be thousands of levels deep.
Status delete_folder(Deletion& d, fs::SourceTree& tree, const std::string& source, const std::string& name) {
  std::vector<Frame> stack;
  auto top = enter(d, tree, tree.root_folder(), name, source, stack);
  if (!top) return fail(top.error());
  stack.push_back(std::move(*top));
  while (!stack.empty()) {
    if (d.job.stops_here()) return fail(stopped_error());
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      if (frame.keeps) {
        stack.pop_back();
        if (!stack.empty()) stack.back().keeps = true;
        continue;
      }
      say_progress(d, std::string(kRemovingText) + frame.name);
      auto gone = tree.remove_emptied_folder(frame.folder);
      if (gone && *gone) {
        removed(d, fs::EntryKind::folder, 0, frame.name);
        stack.pop_back();
        continue;
      }
      // Something came into it meanwhile, or it cannot go: it stays, and so
      // does every folder above it.
      const Error error = gone ? plain_error(std::string(kFolderNotEmptied)) : gone.error();
      if (stack.size() == 1) return fail(error);
      entry_failed(d, shown_at(stack, stack.size()), error);
      stack.pop_back();
      stack.back().keeps = true;
      continue;
    }
    const fs::SourceEntry entry = frame.entries[frame.next++];
    if (entry.kind == fs::EntryKind::folder) {
      fs::SourceFolder child = fs::SourceTree::folder_in(frame.folder, entry);
      auto entered = enter(d, tree, std::move(child), entry.name, source, stack);
      if (entered) {
        stack.push_back(std::move(*entered));  // `frame` is not used after this
        continue;
      }
      // A link put in the folder's place goes as a link; anything else stays.
      if (fs::is_source_changed(entered.error())) {
        auto now = tree.look(frame.folder, entry.name);
        if (now && now->kind == fs::EntryKind::link) {
          say_progress(d, std::string(kRemovingText) + entry.name);
          if (auto gone = tree.remove_entry(frame.folder, *now)) {
            removed(d, fs::EntryKind::link, 0, entry.name);
            continue;
          }
        }
      }
      entry_failed(d, shown_at(stack, stack.size(), &entry.name), entered.error());
      frame.keeps = true;
      continue;
    }
    say_progress(d, std::string(kRemovingText) + entry.name);
    if (auto gone = remove_leaf(tree, frame.folder, entry); !gone) {
      entry_failed(d, shown_at(stack, stack.size(), &entry.name), gone.error());
      frame.keeps = true;
      continue;
    }
    removed(d, entry.kind, entry.size, entry.name);
  }
  return {};
}

// One top-level source; the error is what the log shows for it.
Status delete_source(Deletion& d, const std::string& source) {
  const std::string long_path = to_long_path(source);
  const std::string name = display_name(source);
  auto named = fs::entry_as_named(long_path);
  if (!named) return fail(named.error());
  switch (named->kind) {
    case fs::EntryKind::link:
    case fs::EntryKind::other: {
      // Named by the user, a link is still removed as a link.
      say_progress(d, std::string(kRemovingText) + name);
      if (auto gone = fs::remove_unfollowed(long_path); !gone) return gone;
      removed(d, named->kind, 0, name);
      return {};
    }
    case fs::EntryKind::file:
    case fs::EntryKind::folder: break;
  }
  auto tree = fs::SourceTree::open(long_path);
  if (!tree) return fail(tree.error());
  // Opened through a link put in its place since the look: not the source named.
  if (!(tree->root().identity == named->identity) || tree->root().kind != named->kind)
    return fail(fs::source_changed());
  if (named->kind == fs::EntryKind::file) {
    say_progress(d, std::string(kRemovingText) + name);
    if (auto gone = tree->remove_root_file(); !gone) return gone;
    removed(d, fs::EntryKind::file, named->size, name);
    return {};
  }
  auto chain = fs::identity_chain(long_path);
  if (!chain) return fail(chain.error());
  if (chain->empty() || !(chain->front() == named->identity)) return fail(fs::source_changed());
  if (auto refused = deletion_refusal(*chain, d.kept)) return fail(plain_error(std::string(refusal_text(*refused))));
  return delete_folder(d, *tree, source, name);
}

}  // namespace

void run_delete(const AppHandle& app, const OperationRequest& request, const JobControls& controls,
                const OperationPlan& plan) {
  Job job(app, plan, controls.stop, controls.seams, controls.pause);
  const auto counted = count_sources(job, request);
  if (!counted) return;
  EntryCounts total;
  std::vector<std::string> sources;
  for (const CountedSource& source : *counted) {
    total += source.counts;
    sources.push_back(source.path);
  }
  job.totals.set_totals(total.bytes, total.entries());
  emit_log(app, "Tamano total a procesar: " + megabytes(total.bytes) + " MB", LogKind::info);

  const ProtectedFolders kept = ProtectedFolders::of_this_process(controls.seams.home_folder,
                                                                  controls.seams.program_folder);
  Deletion d{job, kept};
  std::uint32_t successes = 0;
  std::uint32_t errors = 0;
  std::vector<std::string> failed;  // as the request named them
  const auto failure = [&](std::size_t i) {
    ++errors;
    failed.push_back(request.sources[i]);
  };
  const auto freed = [&] { return job.totals.now().processed_bytes; };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& source = sources[i];
    if (job.stops_here()) return end_stopped(app, successes, errors, d.files_removed, freed(), 0, failed);
    const std::uint32_t failures_before = d.failures;
    auto done = delete_source(d, source);
    const bool failed_below = d.failures != failures_before;
    if (!done && job.stopped()) {
      if (failed_below) failure(i);
      return end_stopped(app, successes, errors, d.files_removed, freed(), 0, failed);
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
  const ProgressTotals now = job.totals.now();
  emit_progress_by_entries(app, now.processed_bytes, now.total_bytes, "Completado", now.files_done, now.total_files);
  emit_log(app, summary_line(successes, errors), LogKind::summary);
  emit_finished(app, errors == 0 && successes >= 1, d.files_removed, now.processed_bytes, 0, failed);
}

}  // namespace ondaria
