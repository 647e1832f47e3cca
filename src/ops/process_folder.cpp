#include <optional>
#include <vector>

#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "ops/plain_target_name.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {
namespace {

struct Frame {
  std::string source;
  fs::SourceFolder folder;  // the same folder in the job's source tree
  TargetPath target;
  std::int64_t modified_ns = 0;  // the source folder's, given to the target once its content is written
  std::optional<std::uint32_t> created_mode;  // the source folder's bits, for a target this job created
  fs::FileIdentity made{};                    // the target's identity, when this job created it
  std::vector<fs::SourceEntry> entries;
  std::size_t next = 0;
  bool keeps = false;  // something stays in this source subtree: a link, a special file, a file not moved
};

// Reads the whole listing of the source and creates the target folder. The
// listing is read up front so the walk holds no open folder per level: deep
// trees would otherwise run out of file descriptors.
Result<Frame> enter(Job& job, const std::string& source, fs::SourceFolder folder, TargetPath target) {
  if (auto held = check_target_name(target.back()); !held) return fail(held.error());
  auto listing = job.source->list(folder);
  if (!listing) return fail(source_error(listing.error(), target));
  const fs::SourceStamp& stamp = listing->folder;
  auto made = job.tree.create_folders(target, stamp.mode);
  if (!made) return fail(made.error());
  if (made->identity == stamp.identity) return fail(plain_error(std::string(kTargetIsSource)));
  Frame frame{source,        std::move(folder), std::move(target), stamp.modified_ns, std::nullopt,
              made->identity, std::move(listing->entries), 0, false};
  if (made->created) frame.created_mode = stamp.mode;
  if (job.seams.after_listing) job.seams.after_listing(source);
  return frame;
}

// A failure below the source names the entry it met, before its own text:
// "sub/dato.bin: Permission denied (os error 13)"; an entry no longer what
// its listing showed says so first. A stop is no failure.
Error located(Error error, const TargetPath& entry) {
  if (stop_requested()) return error;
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
// goes on; the source counts once as an error.
void fail_entry(Job& job, Frame& frame, const TargetPath& top, const Error& error, const TargetPath& entry) {
  emit_log(job.app, failure_line(top.front(), located(error, entry).text), LogKind::error);
  ++job.reported_failures;
  frame.keeps = true;
}

// The walk itself; `stack` holds the folders entered and not finished, for
// the caller to clean up after a stop.
Status walk(Job& job, const std::string& source, const TargetPath& target, std::vector<Frame>& stack) {
  auto top = enter(job, source, job.source->root_folder(), target);
  if (!top) return fail(top.error());
  stack.push_back(std::move(*top));
  std::uint64_t skipped = 0;

  while (!stack.empty()) {
    if (stop_requested()) return fail(stopped_error());
    // Sources copied whole go in batches, each after one flush.
    if (auto settled = job.removals.settle_when_full(); !settled) return settled;
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      // Where the platform allows; a folder's own time is not worth failing a job.
      (void)job.tree.finish_folder(frame.target, frame.modified_ns, frame.created_mode);
      const bool keeps = frame.keeps;
      fs::SourceFolder done = std::move(frame.folder);
      TargetPath done_target = std::move(frame.target);
      stack.pop_back();
      if (keeps) {
        if (!stack.empty()) stack.back().keeps = true;
      } else if (job.kind == OperationKind::move) {
        std::string shown = shown_path(done_target);
        job.removals.remove_folder(job.source, std::move(done), std::move(done_target), std::move(shown));
      }
      continue;
    }
    const fs::SourceEntry& entry = frame.entries[frame.next++];
    const std::string child_source = join_path(frame.source, entry.name);
    TargetPath child_target = frame.target;
    child_target.push_back(entry.name);
    switch (entry.kind) {
      case fs::EntryKind::folder: {
        auto child = enter(job, child_source, fs::SourceTree::folder_in(frame.folder, entry), child_target);
        if (!child && stop_requested()) return fail(child.error());
        if (!child) {
          fail_entry(job, frame, target, child.error(), child_target);
          break;
        }
        stack.push_back(std::move(*child));  // `frame` is not used after this
        break;
      }
      case fs::EntryKind::file: {
        auto done = process_file(job, child_source, fs::SourceTree::file_in(frame.folder, entry), child_target);
        if (!done && stop_requested()) return fail(done.error());
        if (!done) {
          fail_entry(job, frame, target, done.error(), child_target);
        } else if (*done == FileOutcome::kept) {
          frame.keeps = true;
        }
        break;
      }
      case fs::EntryKind::link:
      case fs::EntryKind::other:
        say_left_out(job, entry.kind, child_target);
        frame.keeps = true;
        ++skipped;
        break;
    }
  }
  if (job.kind == OperationKind::move && skipped > 0) return fail(skipped_entries_error(skipped));
  return {};
}

}  // namespace

Status process_folder(Job& job, const std::string& source, const TargetPath& target) {
  std::vector<Frame> stack;
  auto done = walk(job, source, target, stack);
  if (!done && stop_requested()) {
    // Folders finished before the stop are whole copies and stay, empty or
    // not; those it was still filling go when nothing landed in them.
    for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame)
      if (frame->created_mode) (void)job.tree.remove_folder_if_empty(frame->target, frame->made);
  }
  return done;
}

}  // namespace ondaria
