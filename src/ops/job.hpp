#pragma once
// What every step of one job shares: where its events go, the operation, the
// byte counters, the destination it writes below and, under move, the
// sources waiting to be deleted.
#include <string>
#include <vector>

#include "ipc/events.hpp"
#include "ops/progress_totals.hpp"
#include "ops/source_removals.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

// A target as the names below the destination, outermost first.
using TargetPath = std::vector<std::string>;

struct Job {
  AppHandle app;
  OperationKind kind;
  ProgressTotals& totals;
  fs::TargetTree& tree;
  SourceRemovals& removals;
};

}  // namespace ondaria
