#include "ops/find_conflicts.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ops/extract_zip.hpp"
#include "ops/job.hpp"
#include "ops/operation_plan.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "platform/locale.hpp"
#include "platform/target_tree.hpp"
#include "zip/zip_name_rules.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

// What the job meets at a target, seen as its target tree sees it.
enum class Place {
  free,    // nothing there: nothing to refuse or replace, and nothing below
  folder,  // a real folder: what lands below it may meet something
  taken,   // anything else (a file, a link even a dangling one, a special
           // file): the job replaces or refuses it
};

class Conflicts {
 public:
  Conflicts(fs::TargetTree tree, std::string destination, const SourceGuard& guard, std::uint64_t limit,
            OemCodePage unmarked_names)
      : tree_(std::move(tree)), destination_(std::move(destination)), guard_(guard), unmarked_names_(unmarked_names) {
    report_.limit = limit;
  }

  bool full() const { return report_.capped; }
  // Archive names are read as the job will read them.
  OemCodePage unmarked_names() const { return unmarked_names_; }
  ConflictReport take() { return std::move(report_); }

  // Counts a file's target when anything is there: a folder in the way is
  // refused by the job, a file replaced or kept. A file the job reads (the
  // archive `reading`, or one of its sources) adds nothing, as a source that
  // is its own target adds nothing: the job refuses to write onto it
  // whatever the user chooses, and says why.
  void look_at(const TargetPath& target, const std::optional<fs::FileIdentity>& reading = std::nullopt) {
    const Place place = place_of(target);
    if (place == Place::free) return;
    if (place == Place::taken && read_by_job(target, reading)) return;
    count(target, place == Place::folder);
  }

  // A folder's target: true when the walk may go into it. A file or a link
  // where the folder goes is one conflict (the job refuses it); nothing
  // below it is reached.
  bool enter_folder(const TargetPath& target) {
    const Place place = place_of(target);
    if (place == Place::taken) count(target, false);
    return place == Place::folder;
  }

  // Where `target` lies below folders not looked at yet (an archive entry's
  // own folders): the first of them that is no folder is what the job meets.
  // `known` leading parts are folders already entered.
  void look_at_below(const TargetPath& target, std::size_t known, bool is_folder,
                     const std::optional<fs::FileIdentity>& reading) {
    for (std::size_t depth = known + 1; depth < target.size(); ++depth) {
      const TargetPath folder(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(depth));
      if (!enter_folder(folder)) return;
    }
    if (is_folder)
      (void)enter_folder(target);
    else
      look_at(target, reading);
  }

 private:
  // Links on the way are followed: this only reads.
  bool read_by_job(const TargetPath& target, const std::optional<fs::FileIdentity>& reading) const {
    std::string path = destination_;
    for (const auto& part : target) path = join_path(path, part);
    auto id = fs::identity(to_long_path(path));
    return id && (*id == reading || guard_.is_job_source(*id));
  }

  // A look that fails tells nothing: it counts nothing, as before the job.
  Place place_of(const TargetPath& target) {
    if (target.empty()) return Place::folder;
    const fs::TargetParts folder(target.data(), target.size() - 1);
    auto kind = tree_.entry_kind(folder, target.back());
    if (!kind || !*kind) return Place::free;
    return **kind == fs::EntryKind::folder ? Place::folder : Place::taken;
  }

  // `folder`: what is there is a folder where a file would go.
  void count(const TargetPath& target, bool folder) {
    if (full()) return;
    std::string shown = fs::TargetTree::below_text(target);
    if (!seen_.insert(shown).second) return;
    if (report_.count == report_.limit) {
      report_.capped = true;
      seen_.clear();  // no longer needed
      return;
    }
    ++report_.count;
    if (folder) ++report_.folders;
    if (report_.examples.size() < kConflictExamples) report_.examples.push_back(std::move(shown));
  }

  fs::TargetTree tree_;
  std::string destination_;
  const SourceGuard& guard_;
  OemCodePage unmarked_names_;
  ConflictReport report_;
  std::unordered_set<std::string> seen_;
};

// Under extract an archive is unpacked into its output folder; its entries
// land there by their names after the name rules.
Status look_into_archive(const std::string& archive_path, TargetPath output_folder, Conflicts& conflicts) {
  const std::optional<std::string> output_name = OperationPlan::output_folder_name(output_folder.back());
  if (!output_name) return {};  // the job refuses it
  output_folder.back() = *output_name;
  if (!conflicts.enter_folder(output_folder)) return {};
  // Named as the size pass names it: among many archives the reader's text
  // alone does not say which one.
  const auto named = [&archive_path](const Error& error) {
    return fail(plain_error(display_name(archive_path) + ": " + error.text));
  };
  auto file = fs::open_for_reading(to_long_path(archive_path));
  if (!file) return named(file.error());
  auto archive = ZipArchive::open(std::move(*file), conflicts.unmarked_names());
  if (!archive) return named(archive.error());
  std::optional<fs::FileIdentity> reading;
  if (auto id = fs::identity(to_long_path(archive_path))) reading = *id;
  const std::uint64_t count = archive->entry_count();
  for (std::uint64_t i = 0; i < count && !conflicts.full(); ++i) {
    auto entry = archive->entry(i);
    if (!entry) return named(entry.error());
    if (entry->refused || !safe_entry_path(entry->name)) continue;
    TargetPath target = output_folder;
    for (auto& part : output_parts(entry->name)) target.push_back(std::move(part));
    if (target.size() > output_folder.size())
      conflicts.look_at_below(target, output_folder.size(), is_folder_entry(entry->name), reading);
  }
  return {};
}

Status look_at_file(const std::string& source, const TargetPath& target, const OperationPlan& plan,
                    Conflicts& conflicts) {
  if (plan.unpacks(source)) return look_into_archive(source, target, conflicts);
  conflicts.look_at(target);
  return {};
}

// The size pass's walk, with each entry's target beside it.
Status look_into_folder(const std::string& source, const TargetPath& target, const OperationPlan& plan,
                        Conflicts& conflicts) {
  std::vector<std::pair<std::string, TargetPath>> folders{{source, target}};
  while (!folders.empty() && !conflicts.full()) {
    auto [folder, folder_target] = std::move(folders.back());
    folders.pop_back();
    if (!conflicts.enter_folder(folder_target)) continue;
    auto listing = fs::list_folder(to_long_path(folder));
    if (!listing) return fail(listing.error());
    for (;;) {
      auto entry = listing->next();
      if (!entry) return fail(entry.error());
      if (!*entry) break;
      TargetPath child_target = folder_target;
      child_target.push_back((*entry)->name);
      const std::string child = join_path(folder, (*entry)->name);
      if ((*entry)->kind == fs::EntryKind::folder) {
        folders.emplace_back(child, std::move(child_target));
      } else if ((*entry)->kind == fs::EntryKind::file) {
        if (auto looked = look_at_file(child, child_target, plan, conflicts); !looked) return looked;
        if (conflicts.full()) break;
      }
    }
  }
  return {};
}

}  // namespace

Result<ConflictReport> find_existing_targets(const OperationRequest& request, std::uint64_t limit) {
  const OperationPlan* plan = OperationPlan::named(request.operation);
  if (!plan) return fail(plain_error("Operacion no soportada: " + request.operation));
  auto destination = absolute_path(request.destination);
  if (!destination) return fail(destination.error());
  // A destination that is not there yet holds nothing to write onto. The
  // destination itself may be reached through links: the user named it.
  auto root = fs::attributes(to_long_path(*destination));
  if (!root || root->kind != fs::EntryKind::folder) return ConflictReport{0, {}, false, limit};
  auto tree = fs::TargetTree::open(to_long_path(*destination));
  if (!tree) return ConflictReport{0, {}, false, limit};
  std::vector<std::string> absolute_sources;
  for (const auto& source : request.sources)
    if (auto absolute = absolute_source(source)) absolute_sources.push_back(*absolute);
  const SourceGuard guard = SourceGuard::for_destination(*destination, absolute_sources);
  Conflicts conflicts(std::move(*tree), *destination, guard, limit, users_oem_code_page());

  for (const auto& source : request.sources) {
    if (conflicts.full()) break;
    auto absolute = absolute_source(source);
    if (!absolute) return fail(absolute.error());
    auto attrs = fs::attributes(to_long_path(*absolute));
    if (!attrs) return fail(attrs.error());
    const TargetPath target{display_name(*absolute)};
    if (!guard.check(*absolute, join_path(*destination, target.front()), attrs->kind, *plan)) continue;
    Status looked;
    if (attrs->kind == fs::EntryKind::folder)
      looked = look_into_folder(*absolute, target, *plan, conflicts);
    else if (attrs->kind == fs::EntryKind::file)
      looked = look_at_file(*absolute, target, *plan, conflicts);
    if (!looked) return fail(looked.error());
  }
  return conflicts.take();
}

}  // namespace ondaria
