#pragma once
// Archives whose directory the size pass read, kept for the extraction that
// follows, so a job reads each directory once. Only large directories are
// kept (a small one costs less to read again than to hold), and only so many
// entries in all: memory stays small however many archives a job holds.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/target_tree.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {

class ReadArchives {
 public:
  static constexpr std::uint64_t kWorthKeeping = 256;       // entries of one archive
  static constexpr std::uint64_t kEntriesHeld = 100'000;    // entries of all kept archives
  static constexpr std::size_t kArchivesHeld = 16;

  // `stamp`: the archive file as it was when its directory was read.
  void keep(const fs::SourceStamp& stamp, ZipArchive archive);
  // The archive read for the file now stamped `now`: kept, and the file
  // unchanged since (identity, size, modification and change times); else none.
  std::optional<ZipArchive> take(const fs::SourceStamp& now);

 private:
  struct Kept {
    fs::SourceStamp stamp;
    ZipArchive archive;
  };
  std::vector<Kept> kept_;
  std::uint64_t entries_ = 0;
};

}  // namespace ondaria
