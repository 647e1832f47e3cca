#include "ops/existing_targets.hpp"

namespace ondaria {
namespace {

constexpr std::string_view kWrittenBefore = "otro origen de esta operacion ya escribio ";
constexpr std::string_view kStaysInSource = "; se deja en el origen";

}  // namespace

FileOutcome keep_existing(Job& job, const TargetPath& target, std::uint64_t bytes) {
  job.totals.kept(bytes);
  emit_log(job.app, "Omitido (ya existe): " + fs::TargetTree::below_text(target), LogKind::skipped);
  return FileOutcome::kept;
}

Error written_by_this_job(const TargetPath& target) {
  return plain_error(std::string(kWrittenBefore) + fs::TargetTree::below_text(target) + std::string(kStaysInSource));
}

}  // namespace ondaria
