#include "ops/source_removals.hpp"

namespace ondaria {
namespace {

// How much may wait for one flush: a power cut meanwhile leaves these files
// in both places, never in neither.
constexpr std::size_t kBatchRemovals = 2048;
constexpr std::uint64_t kBatchBytes = 256ull << 20;

}  // namespace

void SourceRemovals::delete_file(std::shared_ptr<fs::SourceTree> source, fs::SourceFile file,
                                 const fs::SourceStamp& copied, std::string shown) {
  const std::uint64_t size = copied.size;
  queue(Removal{std::move(source), std::move(file), {}, copied, std::move(shown)}, size);
}

void SourceRemovals::remove_folder(std::shared_ptr<fs::SourceTree> source, fs::SourceFolder folder, std::string shown) {
  queue(Removal{std::move(source), {}, std::move(folder), std::nullopt, std::move(shown)}, 0);
}

void SourceRemovals::queue(Removal removal, std::uint64_t bytes) {
  waiting_.push_back(std::move(removal));
  waiting_bytes_ += bytes;
}

Status SourceRemovals::settle_when_full() {
  if (waiting_.size() >= kBatchRemovals || waiting_bytes_ >= kBatchBytes) return settle();
  return {};
}

Status SourceRemovals::settle() {
  if (waiting_.empty()) return {};
  std::vector<Removal> batch = std::move(waiting_);
  waiting_.clear();
  waiting_bytes_ = 0;
  if (auto durable = tree_.make_durable(); !durable) return durable;
  if (before_removals_) before_removals_();
  // Every copied file still unchanged is deleted even after a failure, so a
  // move leaves as little as it can in both places; the first failure is
  // the one reported (a folder above a file that stays fails after it).
  Status first;
  const auto keep_first = [&first](Error error) {
    if (first) first = fail(std::move(error));
  };
  for (const Removal& removal : batch) {
    if (removal.copied) {
      auto deleted = removal.source->delete_if_unchanged(removal.file, *removal.copied);
      if (!deleted)
        keep_first(fs::is_source_changed(deleted.error()) ? fs::source_changed_at(removal.shown) : deleted.error());
      else if (!*deleted)
        keep_first(plain_error("el archivo " + removal.shown + " cambio durante el movimiento y se deja en el origen"));
    } else {
      auto removed = removal.source->remove_empty_folder(removal.folder);
      if (!removed)
        keep_first(fs::is_source_changed(removed.error()) ? fs::source_changed_at(removal.shown) : removed.error());
      else if (!*removed)
        keep_first(plain_error("la carpeta " + removal.shown +
                               " recibio contenido nuevo durante el movimiento y se deja en el origen"));
    }
  }
  return first;
}

}  // namespace ondaria
