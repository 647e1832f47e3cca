#pragma once
// One archive unpacked on its own, outside any job, for tests of the unpacker.
#include <string>

#include "ipc/events.hpp"
#include "ops/progress_totals.hpp"
#include "platform/error.hpp"

namespace ondaria::testing_support {

// Unpacks `archive` as the runner would, with `target` a plain absolute path
// whose folder is created and becomes the destination the archive is written
// below (its output folder is `target` without the extension). The entries
// are written on `workers` threads; none: one after another, in one order.
Status extract_alone(const AppHandle& app, const std::string& archive, const std::string& target,
                     ProgressTotals& totals, unsigned workers = 0);

}  // namespace ondaria::testing_support
