#include "ops/source_removals.hpp"

#include <algorithm>
#include <span>

namespace ondaria {
namespace {

// How much may wait for one flush: a power cut meanwhile leaves these files
// in both places, never in neither.
constexpr std::size_t kBatchRemovals = 2048;
constexpr std::uint64_t kBatchBytes = 256ull << 20;

constexpr std::string_view kCopyGone = "la copia del destino ya no es la que hizo esta operacion; se deja en el origen";

bool holds(const std::vector<std::string>& folder, const std::vector<std::string>& target) {
  return folder.size() < target.size() && std::equal(folder.begin(), folder.end(), target.begin());
}

}  // namespace

void SourceRemovals::delete_file(std::shared_ptr<fs::SourceTree> source, fs::SourceFile file,
                                 const fs::SourceStamp& copied, WrittenCopy copy, std::string shown) {
  const std::uint64_t size = copied.size;
  std::vector<std::string> target = copy.target;
  queue(Removal{std::move(source), std::move(file), {}, copied, std::move(copy), std::move(target), std::move(shown)},
        size);
}

void SourceRemovals::remove_folder(std::shared_ptr<fs::SourceTree> source, fs::SourceFolder folder,
                                   std::vector<std::string> target, std::string shown) {
  queue(Removal{std::move(source), {}, std::move(folder), std::nullopt, std::nullopt, std::move(target),
                std::move(shown)},
        0);
}

void SourceRemovals::queue(Removal removal, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(removal));
  waiting_bytes_ += bytes;
}

Status SourceRemovals::settle_when_full() {
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kBatchRemovals && waiting_bytes_ < kBatchBytes) return {};
  }
  return settle();
}

bool SourceRemovals::copy_still_there(const WrittenCopy& copy) {
  if (copy.target.empty()) return false;
  const std::span<const std::string> parts(copy.target);
  auto there = tree_.placed_file(parts.first(parts.size() - 1), parts.back());
  // A file that cannot be looked at is not known to be there.
  if (!there || !*there) return false;
  const fs::SourceStamp& now = **there;
  return now.identity == copy.placed.identity && now.size == copy.placed.size &&
         now.modified_ns == copy.placed.modified_ns;
}

Status SourceRemovals::settle() {
  std::vector<Removal> batch;
  {
    std::lock_guard lock(mutex_);
    batch = std::move(waiting_);
    waiting_.clear();
    waiting_bytes_ = 0;
  }
  if (batch.empty()) return {};
  if (auto durable = tree_.make_durable(); !durable) return durable;
  if (before_removals_) before_removals_();
  // Every copied file still unchanged is deleted even after a failure, so a
  // move leaves as little as it can in both places; the first failure is
  // the one reported (a folder above a file that stays fails after it).
  Status first;
  const auto keep_first = [&first](Error error) {
    if (first) first = fail(std::move(error));
  };
  // Files whose copy went: said one by one; the folders holding them stay
  // without a word more.
  std::vector<const std::vector<std::string>*> copies_gone;
  for (const Removal& removal : batch) {
    if (removal.copied) {
      if (!copy_still_there(*removal.copy)) {
        copies_gone.push_back(&removal.target);
        if (report_) report_(removal.target.front(), removal.shown + ": " + std::string(kCopyGone));
        continue;
      }
      auto deleted = removal.source->delete_if_unchanged(removal.file, *removal.copied);
      if (!deleted)
        keep_first(fs::is_source_changed(deleted.error()) ? fs::source_changed_at(removal.shown) : deleted.error());
      else if (!*deleted)
        keep_first(plain_error("el archivo " + removal.shown + " cambio durante el movimiento y se deja en el origen"));
    } else {
      auto removed = removal.source->remove_empty_folder(removal.folder);
      if (removed && *removed) continue;
      const bool said = std::any_of(copies_gone.begin(), copies_gone.end(),
                                    [&](const auto* target) { return holds(removal.target, *target); });
      if (said) continue;
      if (!removed)
        keep_first(fs::is_source_changed(removed.error()) ? fs::source_changed_at(removal.shown) : removed.error());
      else
        keep_first(plain_error("la carpeta " + removal.shown +
                               " recibio contenido nuevo durante el movimiento y se deja en el origen"));
    }
  }
  return first;
}

}  // namespace ondaria
