/*
 * Moves each archive in and out once, keeping entries_ equal to the entries of those held.
 */
#include "ops/read_archives.hpp"

#include <algorithm>

namespace ondaria {

void ReadArchives::keep(const fs::SourceStamp& stamp, ZipArchive archive) {
  const std::uint64_t count = archive.entry_count();
  // With 99,900 entries held, an archive of 256 would make 100,156: it is dropped, and take finds
  // none.
  if (count < kWorthKeeping || entries_ + count > kEntriesHeld || kept_.size() >= kArchivesHeld) return;
  entries_ += count;
  kept_.push_back(Kept{stamp, std::move(archive)});
}

std::optional<ZipArchive> ReadArchives::take(const fs::SourceStamp& now) {
  const auto found = std::ranges::find_if(kept_, [&now](const Kept& kept) {
    return kept.stamp.identity == now.identity && kept.stamp.size == now.size &&
           kept.stamp.modified_ns == now.modified_ns && kept.stamp.changed_ns == now.changed_ns;
  });
  if (found == kept_.end()) return std::nullopt;
  std::optional<ZipArchive> archive(std::move(found->archive));
  // Counted from the archive taken out, as the one in kept_ is already moved from.
  entries_ -= archive->entry_count();
  kept_.erase(found);
  return archive;
}

}  // namespace ondaria
