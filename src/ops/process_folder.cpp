#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "ops/extract_zip.hpp"
#include "ops/file_workers.hpp"
#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "ops/plain_target_name.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {
namespace {

// One folder from its listing until its last entry is done: shared by the
// walk and by the workers writing its files, and finished (its time, its
// removal under move) by whichever of them is done with it last.
struct FolderWork {
  std::shared_ptr<FolderWork> parent;
  std::shared_ptr<fs::SourceTree> tree;  // the source tree the folder is in
  fs::SourceFolder folder;
  // Its name in its parent; the top-level folder has its whole target and
  // plain source path instead. A deep tree keeps one name per level, never a
  // whole path per level.
  std::string name;
  TargetPath top_target;
  std::string top_source;
  std::int64_t modified_ns = 0;  // the source folder's, given to the target once its content is written
  std::optional<std::uint32_t> created_mode;  // the source folder's bits, for a target this job created
  fs::FileIdentity made{};                    // the target's identity, when this job created it
  // The walk's own hold, one per file being written, one per subfolder not finished.
  std::atomic<int> outstanding{1};
  std::atomic<bool> keeps{false};  // something stays in this source subtree: a link, a special file, a file not moved
  std::atomic<bool> stopped{false};  // a stop left it unfilled
};

// The names from the top-level folder down to `work`, outermost first.
std::vector<const FolderWork*> chain_to(const FolderWork& work) {
  std::vector<const FolderWork*> chain;
  for (const FolderWork* at = &work; at; at = at->parent.get()) chain.push_back(at);
  std::ranges::reverse(chain);
  return chain;
}

TargetPath target_of(const FolderWork& work) {
  const auto chain = chain_to(work);
  TargetPath target = chain.front()->top_target;
  for (std::size_t i = 1; i < chain.size(); ++i) target.push_back(chain[i]->name);
  return target;
}

std::string source_of(const FolderWork& work) {
  const auto chain = chain_to(work);
  std::string source = chain.front()->top_source;
  for (std::size_t i = 1; i < chain.size(); ++i) source = join_path(source, chain[i]->name);
  return source;
}

// A folder of the walk: its work and the entries still to meet.
struct Frame {
  std::shared_ptr<FolderWork> work;
  std::vector<fs::SourceEntry> entries;
  std::size_t next = 0;
  // While the walk is in this folder (not below it): its target, its plain
  // path, and the target folder held while files in it are handed over. Let
  // go when the walk goes below, so it holds one of each, not one per level.
  std::optional<TargetPath> target;
  std::optional<std::string> source;
  fs::TargetFolder entered;

  const TargetPath& target_path() {
    if (!target) target = target_of(*work);
    return *target;
  }
  const std::string& source_path() {
    if (!source) source = source_of(*work);
    return *source;
  }
  void going_below() {
    target.reset();
    source.reset();
    entered = {};
  }
};

// Once nothing of it is left to do. A folder a stop left unfilled goes
// when nothing landed in it (if this job made it); any other gets its time
// and, under move, its removal once empty.
void finish(Job& job, FolderWork& work) {
  const TargetPath target = target_of(work);
  if (work.stopped) {
    if (work.created_mode) (void)job.tree().remove_folder_if_empty(target, work.made);
    return;
  }
  // Where the platform allows; a folder's own time is not worth failing a job.
  (void)job.tree().finish_folder(target, work.modified_ns, work.created_mode);
  if (!work.keeps && job.plan.removes_sources())
    job.removals().remove_folder(work.tree, work.folder, target, shown_path(target));
}

// One hold on `work` ends; the last one finishes it, and so on upwards
// (a loop, not recursion: trees may be thousands of levels deep).
void release(Job& job, std::shared_ptr<FolderWork> work) {
  while (work && work->outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    finish(job, *work);
    std::shared_ptr<FolderWork> parent = std::move(work->parent);
    if (parent) {
      if (work->keeps) parent->keeps = true;
      if (work->stopped) parent->stopped = true;
    }
    work = std::move(parent);
  }
}

void hold(FolderWork& work) { work.outstanding.fetch_add(1, std::memory_order_relaxed); }

// Reads the whole listing of the source and creates the target folder. The
// listing is read up front so the walk holds no open folder per level: deep
// trees would otherwise run out of file descriptors.
Result<Frame> enter(Job& job, const std::string& source, fs::SourceFolder folder, TargetPath target,
                    std::shared_ptr<FolderWork> parent) {
  if (auto held = check_target_name(target.back()); !held) return fail(held.error());
  auto listing = job.source->list(folder);
  if (!listing) return fail(source_error(listing.error(), target));
  const fs::SourceStamp& stamp = listing->folder;
  auto made = job.tree().create_folders(target, stamp.mode);
  if (!made) return fail(made.error());
  if (made->identity == stamp.identity) return fail(plain_error(std::string(kTargetIsSource)));
  auto work = std::make_shared<FolderWork>();
  work->tree = job.source;
  work->folder = std::move(folder);
  if (parent) {
    work->name = target.back();
  } else {
    work->top_target = std::move(target);
    work->top_source = source;
  }
  work->modified_ns = stamp.modified_ns;
  work->made = made->identity;
  if (made->created) work->created_mode = stamp.mode;
  if (parent) {
    hold(*parent);
    work->parent = std::move(parent);
  }
  if (job.seams.after_listing) job.seams.after_listing(source);
  Frame frame;
  frame.work = std::move(work);
  frame.entries = std::move(listing->entries);
  return frame;
}

// A failure below the source names the entry it met, before its own text:
// "sub/dato.bin: Permission denied (os error 13)"; an entry no longer what
// its listing showed says so first.
Error located(Error error, const TargetPath& entry) {
  if (fs::is_source_changed(error)) return source_error(std::move(error), entry);
  error.text = shown_path(entry) + ": " + error.text;
  return error;
}

Error skipped_entries_error(std::uint64_t count) {
  return plain_error("la carpeta se deja en el origen porque contiene " + std::to_string(count) +
                     (count == 1 ? " enlace o elemento especial que no se mueve"
                                 : " enlaces o elementos especiales que no se mueven"));
}

// Links and special files are not copied (a FIFO or device would block or
// never end a read), and the log says each one.
void say_left_out(Job& job, fs::EntryKind kind, const TargetPath& entry) {
  if (kind == fs::EntryKind::link)
    emit_log(job.app, "Enlace omitido (no se copian enlaces): " + shown_path(entry), LogKind::link);
  else
    emit_log(job.app, std::string(kSpecialLeftOut) + shown_path(entry), LogKind::special);
}

// One file or subfolder that failed on its own: said on the spot with its
// path, counted for the runner, and left where it is. The rest of the folder
// goes on; the source counts once as an error. A stop is no failure: the
// file was left unfinished.
void entry_failed(Job& job, FolderWork& work, const std::string& top_name, const Error& error,
                  const TargetPath& entry) {
  if (job.stopped()) {
    work.stopped = true;
    return;
  }
  emit_log(job.app, failure_line(top_name, located(error, entry).text), LogKind::error);
  job.reported_failures.fetch_add(1, std::memory_order_relaxed);
  work.keeps = true;
}

// One file of a folder, opened here in the walk's order and written by a
// worker; its folder is held until it is done.
void hand_over_file(Job& job, const std::shared_ptr<FolderWork>& work, const std::string& top_name,
                    OpenedSource opened) {
  hold(*work);
  const std::uint64_t bytes = opened.stamp.size;
  job.workers->run([&job, work, top_name, opened = std::make_shared<OpenedSource>(std::move(opened))](
                       ChunkBuffer& buffer) mutable {
    Result<FileOutcome> done = fail(plain_error("error interno inesperado"));
    try {
      done = write_copy(job, buffer, *opened);
    } catch (const std::exception& e) {
      done = fail(plain_error(std::string("error interno: ") + e.what()));
    } catch (...) {
    }
    const TargetPath target = std::move(opened->target);
    opened.reset();  // the source file is closed before its folder may be finished
    if (!done)
      entry_failed(job, *work, top_name, done.error(), target);
    else if (*done == FileOutcome::kept)
      work->keeps = true;
    release(job, work);
  }, bytes);
}

// The walk itself; `stack` holds the folders entered and not walked to
// their end, for the caller to let go of.
Status walk(Job& job, const std::string& source, const TargetPath& target, std::vector<Frame>& stack,
            std::shared_ptr<FolderWork>& top_work) {
  auto top = enter(job, source, job.source->root_folder(), target, nullptr);
  if (!top) return fail(top.error());
  top_work = top->work;
  stack.push_back(std::move(*top));
  const std::string& top_name = target.front();
  std::uint64_t skipped = 0;

  while (!stack.empty()) {
    if (job.stops_here()) return fail(stopped_error());
    // Sources copied whole go in batches, each after one flush.
    if (auto settled = job.removals().settle_when_full(); !settled) return settled;
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      std::shared_ptr<FolderWork> walked = std::move(frame.work);
      stack.pop_back();
      release(job, std::move(walked));
      continue;
    }
    const fs::SourceEntry& entry = frame.entries[frame.next++];
    const std::string child_source = join_path(frame.source_path(), entry.name);
    TargetPath child_target = frame.target_path();
    child_target.push_back(entry.name);
    switch (entry.kind) {
      case fs::EntryKind::folder: {
        auto child = enter(job, child_source, fs::SourceTree::folder_in(frame.work->folder, entry), child_target,
                           frame.work);
        if (!child) {
          entry_failed(job, *frame.work, top_name, child.error(), child_target);
          break;
        }
        frame.going_below();
        // The walk is in the child now: its paths are these, made already.
        child->target = std::move(child_target);
        child->source = child_source;
        stack.push_back(std::move(*child));  // `frame` is not used after this
        break;
      }
      case fs::EntryKind::file: {
        const fs::SourceFile file = fs::SourceTree::file_in(frame.work->folder, entry);
        if (job.plan.unpacks(child_source)) {
          // An archive's entries go to the workers from its own walk.
          auto done = process_file(job, child_source, file, child_target);
          if (!done) entry_failed(job, *frame.work, top_name, done.error(), child_target);
          break;
        }
        auto opened = open_source_file(job, child_source, file, child_target);
        if (!opened) {
          entry_failed(job, *frame.work, top_name, opened.error(), child_target);
          break;
        }
        if (!frame.entered)
          if (auto entered = job.tree().enter(frame.target_path())) frame.entered = std::move(*entered);
        opened->target_folder = frame.entered;  // not entered: the file enters it itself, and fails there
        hand_over_file(job, frame.work, top_name, std::move(*opened));
        break;
      }
      case fs::EntryKind::link:
      case fs::EntryKind::other:
        say_left_out(job, entry.kind, child_target);
        frame.work->keeps = true;
        ++skipped;
        break;
    }
  }
  if (job.plan.removes_sources() && skipped > 0) return fail(skipped_entries_error(skipped));
  return {};
}

}  // namespace

Status process_folder(Job& job, const std::string& source, const TargetPath& target) {
  std::vector<Frame> stack;
  std::shared_ptr<FolderWork> top;
  auto done = walk(job, source, target, stack, top);
  // Folders the walk had not come to the end of: after a stop, unfilled
  // (those this job made go once nothing landed in them); after a failure,
  // left in the source. Innermost first, so each is let go before its parent.
  const bool stopped = !done && job.stopped();
  for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
    (stopped ? frame->work->stopped : frame->work->keeps) = true;
    release(job, std::move(frame->work));
  }
  stack.clear();
  // Every file of this source is written or failed before the runner counts it.
  job.workers->wait_all();
  // A file a stop left unwritten after the walk itself had ended: the source
  // was stopped, not done.
  if (done && top && top->stopped) return fail(stopped_error());
  return done;
}

}  // namespace ondaria
