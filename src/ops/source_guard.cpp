#include "ops/source_guard.hpp"

#include <algorithm>

#include "paths/long_path.hpp"
#include "zip/zip_name_rules.hpp"

namespace ondaria {

SourceGuard SourceGuard::for_destination(const std::string& destination, const std::vector<std::string>& sources) {
  SourceGuard guard;
  // When the chain cannot be read, the writes into that destination fail on
  // their own; there is nothing to protect against then.
  if (auto chain = fs::identity_chain(to_long_path(destination))) guard.destination_chain_ = std::move(*chain);
  // A source that cannot be read now is not there to be written over.
  for (const auto& source : sources) {
    const std::string source_long = to_long_path(source);
    auto attrs = fs::attributes(source_long);
    if (!attrs || attrs->kind != fs::EntryKind::file) continue;
    if (auto id = fs::identity(source_long)) guard.source_files_.push_back(*id);
  }
  return guard;
}

bool SourceGuard::is_job_source(const fs::FileIdentity& target) const {
  return std::ranges::find(source_files_, target) != source_files_.end();
}

bool is_same_file(const std::string& source_long, const std::string& target_long) {
  auto target = fs::identity(target_long);
  if (!target) return false;
  auto source = fs::identity(source_long);
  return source && *source == *target;
}

Status SourceGuard::check(const std::string& source, const std::string& target, fs::EntryKind source_kind,
                          const OperationPlan& plan) const {
  // An archive is unpacked into a new folder beside its target, never onto itself.
  if (source_kind == fs::EntryKind::file && plan.unpacks(source)) return {};
  const std::string source_long = to_long_path(source);
  if (source_kind == fs::EntryKind::folder) {
    auto id = fs::identity(source_long);
    if (id && std::ranges::find(destination_chain_, *id) != destination_chain_.end())
      return fail(plain_error(std::string(kDestinationInsideSource)));
  }
  if (is_same_file(source_long, to_long_path(target))) return fail(plain_error(std::string(kTargetIsSource)));
  return {};
}

}  // namespace ondaria
