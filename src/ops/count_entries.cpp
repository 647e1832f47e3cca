/*
 * Counts one source by looking at it as named, then opening it and walking its folders with a
 * stack of those still to list. An entry is counted when its parent's listing shows it, and the
 * root once opened, so a folder is counted before it is pushed and not again when listed. A stop
 * or a failure comes back as a SizeFailure with a path, and the partial counts are dropped.
 */
#include "ops/count_entries.hpp"

#include <vector>

#include "ops/job_control.hpp"
#include "paths/long_path.hpp"
#include "platform/source_tree.hpp"

namespace ondaria {
namespace {

void count(EntryCounts& counts, fs::EntryKind kind, std::uint64_t size) {
  switch (kind) {
    case fs::EntryKind::file:
      ++counts.files;
      counts.bytes = saturating_add(counts.bytes, size);
      break;
    case fs::EntryKind::folder: ++counts.folders; break;
    case fs::EntryKind::link: ++counts.links; break;
    case fs::EntryKind::other: ++counts.special; break;
  }
}

// The path serves failure reports and child paths; the listing goes through the folder.
struct Pending {
  std::string path;
  fs::SourceFolder folder;
};

std::unexpected<SizeFailure> failed_at(const std::string& path, Error error) {
  return std::unexpected(SizeFailure{path, std::move(error)});
}

}  // namespace

EntryCounts& EntryCounts::operator+=(const EntryCounts& other) {
  files = saturating_add(files, other.files);
  folders = saturating_add(folders, other.folders);
  bytes = saturating_add(bytes, other.bytes);
  links = saturating_add(links, other.links);
  special = saturating_add(special, other.special);
  return *this;
}

std::expected<EntryCounts, SizeFailure> count_entries(const std::string& path, std::stop_token stop) {
  const std::string long_path = to_long_path(path);
  auto named = fs::entry_as_named(long_path);
  if (!named) return failed_at(path, named.error());
  EntryCounts counts;
  // Settled before SourceTree::open, so a link is counted without being opened.
  if (named->kind == fs::EntryKind::link || named->kind == fs::EntryKind::other) {
    count(counts, named->kind, 0);
    return counts;
  }
  auto tree = fs::SourceTree::open(long_path);
  if (!tree) return failed_at(path, tree.error());
  count(counts, tree->root().kind, tree->root().size);
  if (tree->root().kind != fs::EntryKind::folder) return counts;

  // An explicit stack: trees thousands of levels deep.
  std::vector<Pending> folders{{path, tree->root_folder()}};
  while (!folders.empty()) {
    if (stop.stop_requested()) return failed_at(path, stopped_error());
    // Moved out before the pop, since push_back below may reallocate the stack.
    const Pending folder = std::move(folders.back());
    folders.pop_back();
    auto listing = tree->list(folder.folder);
    if (!listing) return failed_at(folder.path, listing.error());
    for (const fs::SourceEntry& entry : listing->entries) {
      count(counts, entry.kind, entry.size);
      if (entry.kind == fs::EntryKind::folder)
        folders.push_back({join_path(folder.path, entry.name), fs::SourceTree::folder_in(folder.folder, entry)});
    }
  }
  return counts;
}

}  // namespace ondaria
