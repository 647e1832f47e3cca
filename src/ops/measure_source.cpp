/*
 * Adds up the bytes and files of one source. A file is measured directly; a folder is walked with
 * an explicit stack instead of recursion, so deep trees do not use up the call stack. An archive
 * the plan unpacks counts by its contents, and what was read of it can be kept for later. The
 * first failure ends the walk and is returned with a path.
 */
#include <vector>

#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "paths/long_path.hpp"
#include "platform/source_tree.hpp"
#include "zip/measure_zip.hpp"

namespace ondaria {
namespace {

// An archive that cannot be measured is named: among many archives the
// reader's text alone does not say which one. Its two handles are both the
// file the listing saw.
Result<SourceSize> measure_file(fs::SourceTree& tree, const fs::SourceFile& file, const std::string& path,
                                std::uint64_t size, const OperationPlan& plan, OemCodePage unmarked_names,
                                const std::stop_token& stop, ReadArchives* read) {
  if (!plan.unpacks(path)) return SourceSize{size, 1};
  fs::SourceStamp stamp;
  auto opened = tree.open_file(file, stamp);
  // Opened only if the first open worked; otherwise that error travels through `own` and
  // `measured` to the returns below.
  auto own = opened ? tree.open_file(file) : Result<fs::File>(fail(opened.error()));
  Result<MeasuredArchive> measured =
      own ? read_and_measure_zip(std::move(*opened), std::move(*own), unmarked_names) : fail(own.error());
  // A failure after a stop was requested goes back unchanged below, so that it is not reworded as
  // a fault of this archive.
  if (!measured && !stop.stop_requested()) return fail(plain_error(display_name(path) + ": " + measured.error().text));
  if (!measured) return fail(measured.error());
  const SourceSize counted{measured->size.bytes, measured->size.files};
  if (read) read->keep(stamp, std::move(measured->archive));
  return counted;
}

std::unexpected<SizeFailure> failed_at(const std::string& path, Error error) {
  return std::unexpected(SizeFailure{path, std::move(error)});
}

struct Pending {
  std::string path;
  fs::SourceFolder folder;
};

}  // namespace

std::expected<SourceSize, SizeFailure> measure_source(const std::string& path, OperationKind kind,
                                                      OemCodePage unmarked_names, std::stop_token stop,
                                                      ReadArchives* read) {
  const OperationPlan& plan = OperationPlan::of(kind);
  auto tree = fs::SourceTree::open(to_long_path(path));
  if (!tree) return failed_at(path, tree.error());
  const fs::SourceEntry& root = tree->root();
  if (root.kind == fs::EntryKind::file) {
    auto size = measure_file(*tree, tree->root_file(), path, root.size, plan, unmarked_names, stop, read);
    if (!size) return failed_at(path, size.error());
    return *size;
  }
  // A source that is itself neither file nor folder measures as zero, without an error.
  if (root.kind != fs::EntryKind::folder) return SourceSize{};

  SourceSize total;
  std::vector<Pending> folders{{path, tree->root_folder()}};
  while (!folders.empty()) {
    if (stop.stop_requested()) return failed_at(path, stopped_error());
    // Moved out before the pop: the push_back below may reallocate the vector, which would leave a
    // reference dangling.
    const Pending folder = std::move(folders.back());
    folders.pop_back();
    auto listing = tree->list(folder.folder);
    if (!listing) return failed_at(folder.path, listing.error());
    for (const fs::SourceEntry& entry : listing->entries) {
      if (stop.stop_requested()) return failed_at(path, stopped_error());
      std::string child = join_path(folder.path, entry.name);
      if (entry.kind == fs::EntryKind::folder) {
        folders.push_back({std::move(child), fs::SourceTree::folder_in(folder.folder, entry)});
      } else if (entry.kind == fs::EntryKind::file) {
        auto size = measure_file(*tree, fs::SourceTree::file_in(folder.folder, entry), child, entry.size, plan,
                                 unmarked_names, stop, read);
        if (!size) return failed_at(child, size.error());
        // Under copy, files of 10 and 20 bytes bring the total to 30 bytes and 2 files; an
        // unpacked archive adds its own file count instead of 1.
        total.bytes = saturating_add(total.bytes, size->bytes);
        total.files = saturating_add(total.files, size->files);
      }
      // Links and special files: 0, see the header.
    }
  }
  return total;
}

}  // namespace ondaria
