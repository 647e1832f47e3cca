/*
 * Keeps one constant plan per kind, found by kind or by request name. The plans are static, so
 * references and pointers to them stay valid.
 */
#include "ops/operation_plan.hpp"

#include <array>

#include "zip/zip_name_rules.hpp"

namespace ondaria {

namespace {
// named() searches only these: a kind missing here could not be requested by name.
constexpr std::array kKinds{OperationKind::copy, OperationKind::move, OperationKind::extract, OperationKind::remove,
                            OperationKind::scan};
}  // namespace

const OperationPlan& OperationPlan::of(OperationKind kind) {
  static constexpr std::array kPlans{OperationPlan("copy", OperationKind::copy),
                                     OperationPlan("move", OperationKind::move),
                                     OperationPlan("extract", OperationKind::extract),
                                     OperationPlan("delete", OperationKind::remove),
                                     OperationPlan("scan", OperationKind::scan)};
  // The enum value is the index, so kPlans must keep the order of OperationKind: `remove` is 3 and
  // finds "delete".
  return kPlans[static_cast<std::size_t>(kind)];
}

const OperationPlan* OperationPlan::named(std::string_view operation) {
  for (OperationKind kind : kKinds)
    if (of(kind).name_ == operation) return &of(kind);
  return nullptr;
}

bool OperationPlan::unpacks(std::string_view path) const {
  return kind_ == OperationKind::extract && is_zip_name(path);
}

std::optional<std::string> OperationPlan::output_folder_name(std::string_view archive_name) {
  std::string name = without_extension(archive_name);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace ondaria
