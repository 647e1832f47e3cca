#include "ops/source_removals.hpp"

namespace ondaria {
namespace {

// How much may wait for one flush: a power cut meanwhile leaves these files
// in both places, never in neither.
constexpr std::size_t kBatchRemovals = 2048;
constexpr std::uint64_t kBatchBytes = 256ull << 20;

}  // namespace

void SourceRemovals::delete_file(std::string source, const fs::SourceStamp& copied, std::string shown) {
  const std::uint64_t size = copied.size;
  queue(Removal{std::move(source), copied, std::move(shown)}, size);
}

void SourceRemovals::remove_folder(std::string source, std::string shown) {
  queue(Removal{std::move(source), std::nullopt, std::move(shown)}, 0);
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
  // Every copied file still unchanged is deleted even after a failure, so a
  // move leaves as little as it can in both places; the first failure is
  // the one reported (a folder above a file that stays fails after it).
  Status first;
  const auto keep_first = [&first](Error error) {
    if (first) first = fail(std::move(error));
  };
  for (const Removal& removal : batch) {
    if (removal.copied) {
      auto deleted = fs::delete_if_unchanged(removal.source, *removal.copied);
      if (!deleted)
        keep_first(deleted.error());
      else if (!*deleted)
        keep_first(plain_error("el archivo " + removal.shown + " cambio durante el movimiento y se deja en el origen"));
    } else {
      auto removed = fs::remove_empty_folder(removal.source);
      if (!removed)
        keep_first(removed.error());
      else if (!*removed)
        keep_first(plain_error("la carpeta " + removal.shown +
                               " recibio contenido nuevo durante el movimiento y se deja en el origen"));
    }
  }
  return first;
}

}  // namespace ondaria
