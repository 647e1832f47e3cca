#include <vector>

#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "zip/measure_zip.hpp"
#include "zip/zip_name_rules.hpp"

namespace ondaria {
namespace {

// An archive that cannot be measured is named: among many archives the
// reader's text alone does not say which one.
Result<std::uint64_t> measure_file(const std::string& path, std::uint64_t size, OperationKind kind,
                                   OemCodePage unmarked_names) {
  if (kind != OperationKind::extract || !is_zip_name(path)) return size;
  auto measured = measure_zip(to_long_path(path), unmarked_names);
  if (!measured && !stop_requested()) return fail(plain_error(display_name(path) + ": " + measured.error().text));
  return measured;
}

std::unexpected<SizeFailure> failed_at(const std::string& path, Error error) {
  return std::unexpected(SizeFailure{path, std::move(error)});
}

}  // namespace

std::expected<std::uint64_t, SizeFailure> measure_source(const std::string& path, OperationKind kind,
                                                         OemCodePage unmarked_names) {
  auto attrs = fs::attributes(to_long_path(path));
  if (!attrs) return failed_at(path, attrs.error());
  if (attrs->kind == fs::EntryKind::file) {
    auto size = measure_file(path, attrs->size, kind, unmarked_names);
    if (!size) return failed_at(path, size.error());
    return *size;
  }
  if (attrs->kind != fs::EntryKind::folder) return 0;

  std::uint64_t total = 0;
  std::vector<std::string> folders{path};
  while (!folders.empty()) {
    if (stop_requested()) return failed_at(path, stopped_error());
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    auto listing = fs::list_folder(to_long_path(folder));
    if (!listing) return failed_at(folder, listing.error());
    for (;;) {
      if (stop_requested()) return failed_at(path, stopped_error());
      auto entry = listing->next();
      if (!entry) return failed_at(folder, entry.error());
      if (!*entry) break;
      const std::string child = join_path(folder, (*entry)->name);
      if ((*entry)->kind == fs::EntryKind::folder) {
        folders.push_back(child);
      } else if ((*entry)->kind == fs::EntryKind::file) {
        auto child_attrs = listing->attributes_of(**entry);
        if (!child_attrs) return failed_at(child, child_attrs.error());
        auto size = measure_file(child, child_attrs->size, kind, unmarked_names);
        if (!size) return failed_at(child, size.error());
        total = saturating_add(total, *size);
      }
      // Links and special files: 0, see the header.
    }
  }
  return total;
}

}  // namespace ondaria
