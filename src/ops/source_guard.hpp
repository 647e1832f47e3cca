#pragma once
// Refuses a source whose processing would write into the source itself: a
// target that is the source, or a destination inside a source folder. Decided
// by file identity, so other spellings, links and mapped drives are caught.
#include <string>
#include <string_view>
#include <vector>

#include "ops/operation_plan.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

inline constexpr std::string_view kTargetIsSource = "el destino coincide con el origen";
inline constexpr std::string_view kDestinationInsideSource = "el destino esta dentro del origen";
inline constexpr std::string_view kTargetIsOtherSource = "el destino es otro origen de esta operacion";

class SourceGuard {
 public:
  // `destination` is the absolute destination, which exists by now;
  // `sources` the job's absolute sources, whose files are never written over.
  static SourceGuard for_destination(const std::string& destination, const std::vector<std::string>& sources = {});

  // An error with one of the texts above when the source must not be processed.
  Status check(const std::string& source, const std::string& target, fs::EntryKind source_kind,
               const OperationPlan& plan) const;

  // True when `target` (an existing file about to be replaced) is one of the
  // job's file sources: written over before its turn, it would be lost.
  bool is_job_source(const fs::FileIdentity& target) const;

 private:
  std::vector<fs::FileIdentity> destination_chain_;  // the destination and every folder above it
  std::vector<fs::FileIdentity> source_files_;       // the job's sources that are files
};

// True when `target` exists and is the very file or folder `source` is.
bool is_same_file(const std::string& source_long, const std::string& target_long);

}  // namespace ondaria
