#pragma once
// The first pass of the jobs that write nowhere (delete, scan): it says it
// is measuring, then counts every source as it stands. On a stop or a
// failure the job has ended here, its closing events sent, and nothing
// comes back.
#include <optional>
#include <string>
#include <vector>

#include "ipc/records.hpp"
#include "ops/count_entries.hpp"
#include "ops/job.hpp"

namespace ondaria {

struct CountedSource {
  std::string path;  // absolute
  EntryCounts counts;
};

std::optional<std::vector<CountedSource>> count_sources(const Job& job, const OperationRequest& request);

}  // namespace ondaria
