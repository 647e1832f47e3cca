#include <vector>

#include "ops/operation_steps.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {
namespace {

struct Frame {
  std::string source;
  std::string target;
  std::vector<fs::DirEntry> entries;
  std::size_t next = 0;
  bool holds_skipped = false;  // a link or special file stays in this subtree
};

// Creates the target folder and reads the whole listing of the source. The
// listing is read up front so the walk holds no open folder per level: deep
// trees would otherwise run out of file descriptors.
Result<Frame> enter(const std::string& source, const std::string& target) {
  const std::string source_long = to_long_path(source);
  const std::string target_long = to_long_path(target);
  if (auto made = fs::create_folders(target_long); !made) return fail(made.error());
  // A link in the destination may lead back to the source folder itself.
  if (is_same_file(source_long, target_long)) return fail(plain_error(std::string(kTargetIsSource)));
  auto listing = fs::list_folder(source_long);
  if (!listing) return fail(listing.error());
  Frame frame{source, target, {}, 0, false};
  for (;;) {
    auto entry = listing->next();
    if (!entry) return fail(entry.error());
    if (!*entry) break;
    frame.entries.push_back(std::move(**entry));
  }
  return frame;
}

Error skipped_entries_error(std::uint64_t count) {
  return plain_error("la carpeta se deja en el origen porque contiene " + std::to_string(count) +
                     (count == 1 ? " enlace o elemento especial que no se mueve"
                                 : " enlaces o elementos especiales que no se mueven"));
}

}  // namespace

Status process_folder(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                      ProgressTotals& totals) {
  auto top = enter(source, target);
  if (!top) return fail(top.error());
  std::vector<Frame> stack;
  stack.push_back(std::move(*top));
  std::uint64_t skipped = 0;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      const bool holds_skipped = frame.holds_skipped;
      const std::string done = std::move(frame.source);
      stack.pop_back();
      if (stack.empty()) break;  // the top folder is the runner's to remove
      if (holds_skipped) {
        stack.back().holds_skipped = true;
      } else if (kind == OperationKind::move) {
        if (auto removed = remove_folder_tree(to_long_path(done)); !removed) return removed;
      }
      continue;
    }
    const fs::DirEntry& entry = frame.entries[frame.next++];
    const std::string child_source = join_path(frame.source, entry.name);
    const std::string child_target = join_path(frame.target, entry.name);
    switch (entry.kind) {
      case fs::EntryKind::folder: {
        auto child = enter(child_source, child_target);
        if (!child) return fail(child.error());
        stack.push_back(std::move(*child));  // `frame` is not used after this
        break;
      }
      case fs::EntryKind::file:
        if (auto done = process_file(app, child_source, child_target, kind, totals); !done) return done;
        break;
      case fs::EntryKind::link:
      case fs::EntryKind::other:
        // Not copied, not logged. A FIFO or device would block or never end a read.
        frame.holds_skipped = true;
        ++skipped;
        break;
    }
  }
  if (kind == OperationKind::move && skipped > 0) return fail(skipped_entries_error(skipped));
  return {};
}

}  // namespace ondaria
