/*
 * Accounts for a target that already exists, either as a file kept and logged or as an error for a
 * move source.
 */
#include "ops/existing_targets.hpp"

namespace ondaria {
namespace {

constexpr std::string_view kWrittenBefore = "otro origen de esta operacion ya escribio ";
constexpr std::string_view kStaysInSource = "; se deja en el origen";
constexpr std::string_view kExists = "Omitido (ya existe): ";
constexpr std::string_view kUnchanged = "Omitido (sin cambios): ";

}  // namespace

// With verify on, 100 bytes count as 200, and the sum saturates instead of wrapping. Callers pass
// 0 when the chunks were already counted.
FileOutcome keep_existing(Job& job, const TargetPath& target, std::uint64_t bytes) {
  // Kept files are done for the bar in every pass it counts.
  job.totals.kept(job.verify ? saturating_add(bytes, bytes) : bytes);
  const std::string_view line = job.on_existing == OnExisting::changed ? kUnchanged : kExists;
  emit_log(job.app, std::string(line) + fs::TargetTree::below_text(target), LogKind::skipped);
  return FileOutcome::kept;
}

// Only builds the error; nothing is logged or counted here.
Error written_by_this_job(const TargetPath& target) {
  return plain_error(std::string(kWrittenBefore) + fs::TargetTree::below_text(target) + std::string(kStaysInSource));
}

}  // namespace ondaria
