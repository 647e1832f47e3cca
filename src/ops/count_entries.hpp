#pragma once
// What a set of sources holds, counted as it stands: every file, folder
// (the sources themselves included), link and special file, and the bytes
// of the files. Nothing is followed: a link counts as one link, also a
// top-level source that is one. What a deletion asks about before it
// starts, and its size pass.
#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>

#include "ops/operation_steps.hpp"

namespace ondaria {

struct EntryCounts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
  std::uint64_t links = 0;
  std::uint64_t special = 0;
  std::uint64_t entries() const { return files + folders + links + special; }
  EntryCounts& operator+=(const EntryCounts& other);
};

// One source, its plain absolute path; a stop asked for on `stop` ends it
// between entries.
std::expected<EntryCounts, SizeFailure> count_entries(const std::string& path, std::stop_token stop = {});

}  // namespace ondaria
