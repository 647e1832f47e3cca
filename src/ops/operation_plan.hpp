#pragma once
// What one kind of operation does differently from the others, in one place:
// its name in a request, whether its sources go once copied (move), which
// files it unpacks instead of copying (extract) and into which folder. The
// steps of a job (measure, walk, one entry, finish) ask the job's plan and
// never the kind itself, so a new kind is one more plan here.
#include <optional>
#include <string>
#include <string_view>

#include "ops/operation_kind.hpp"

namespace ondaria {

class OperationPlan {
 public:
  // The plan a request's operation names ("copy", "move", "extract",
  // "delete", "scan", exactly); none for any other.
  static const OperationPlan* named(std::string_view operation);
  static const OperationPlan& of(OperationKind kind);

  std::string_view name() const { return name_; }
  OperationKind kind() const { return kind_; }
  // Every source copied whole is deleted once its copy is on stable storage.
  bool removes_sources() const { return kind_ == OperationKind::move; }
  // The file at `path` is unpacked rather than copied.
  bool unpacks(std::string_view path) const;
  // Files that are no archive are still copied under extract; the log says why.
  bool says_copied_instead() const { return kind_ == OperationKind::extract; }
  // Writes below a destination; a job that does not (delete, scan) takes none.
  bool uses_destination() const { return kind_ != OperationKind::remove && kind_ != OperationKind::scan; }
  // Removes its sources for good, links as links, instead of copying them.
  bool deletes() const { return kind_ == OperationKind::remove; }
  // Measures the length of every path below its sources and writes nothing.
  bool scans() const { return kind_ == OperationKind::scan; }
  // The folder an archive whose target is named `archive_name` unpacks
  // into: its name without the extension; none when that names no folder of
  // its own ("...zip" would name "..", "..zip" ".").
  static std::optional<std::string> output_folder_name(std::string_view archive_name);

 private:
  constexpr OperationPlan(std::string_view name, OperationKind kind) : name_(name), kind_(kind) {}
  std::string_view name_;
  OperationKind kind_;
};

}  // namespace ondaria
