#pragma once
// Refuses a source whose processing would write into the source itself: a
// target that is the source, or a destination inside a source folder. Decided
// by file identity, so other spellings, links and mapped drives are caught.
#include <string>
#include <string_view>
#include <vector>

#include "ops/operation_kind.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

inline constexpr std::string_view kTargetIsSource = "el destino coincide con el origen";
inline constexpr std::string_view kDestinationInsideSource = "el destino esta dentro del origen";

class SourceGuard {
 public:
  // `destination` is the absolute destination, which exists by now.
  static SourceGuard for_destination(const std::string& destination);

  // An error with one of the texts above when the source must not be processed.
  Status check(const std::string& source, const std::string& target, fs::EntryKind source_kind,
               OperationKind kind) const;

 private:
  std::vector<fs::FileIdentity> destination_chain_;  // the destination and every folder above it
};

// True when `target` exists and is the very file or folder `source` is.
bool is_same_file(const std::string& source_long, const std::string& target_long);

}  // namespace ondaria
