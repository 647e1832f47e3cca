#pragma once
// What every step of one job shares: where its events go, the operation, the
// byte counters, the destination it writes below and, under move, the
// sources waiting to be deleted.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ipc/events.hpp"
#include "ops/operation_kind.hpp"
#include "ops/progress_totals.hpp"
#include "ops/source_removals.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {

// A target as the names below the destination, outermost first; the first is
// the top-level source's own name.
using TargetPath = std::vector<std::string>;

// How a failure names a target: its path below the top-level source's own
// target ("sub/dato.bin"), or that name itself for the source's own target.
inline std::string shown_path(const TargetPath& target) {
  if (target.size() <= 1) return target.empty() ? std::string() : target.front();
  return fs::TargetTree::below_text(std::span(target).subspan(1));
}

struct Job {
  AppHandle app;
  OperationKind kind;
  ProgressTotals& totals;
  fs::TargetTree& tree;
  SourceRemovals& removals;
  std::unique_ptr<std::byte[]> chunk = nullptr;  // the chunk buffer, made at the first chunk read
};

}  // namespace ondaria
