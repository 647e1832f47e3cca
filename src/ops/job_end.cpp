/*
 * Writes a job's closing log lines before its finished event, which carries a false verdict for
 * both fatal and stopped ends.
 */
#include "ops/job_end.hpp"

#include <charconv>

#include "ops/job_control.hpp"

namespace ondaria {

void end_fatally(const AppHandle& app, std::string_view message, std::uint64_t files, std::uint64_t bytes,
                 std::uint64_t verified) {
  emit_log(app, "Error fatal: " + std::string(message), LogKind::fatal);
  emit_finished(app, false, files, bytes, verified);
}

std::string summary_line(std::uint32_t successes, std::uint32_t errors) {
  return "Operacion completada. Exitos: " + std::to_string(successes) + ", Errores: " + std::to_string(errors) + ".";
}

void end_stopped(const AppHandle& app, std::uint32_t successes, std::uint32_t errors, std::uint64_t files,
                 std::uint64_t bytes, std::uint64_t verified, std::span<const std::string> failed) {
  emit_log(app, kStoppedLine, LogKind::stopped);
  emit_log(app, summary_line(successes, errors), LogKind::summary);
  emit_finished(app, false, files, bytes, verified, failed);
}

std::string megabytes(std::uint64_t bytes) {
  char text[64];
  // The factor is 1/1048576, so 1572864 bytes become 1.50.
  const double mb = static_cast<double>(bytes) * 0x1p-20;
  // Even the largest 64-bit count needs 14 digits before the point, 17 characters in all, so the
  // buffer suffices; no terminator is written, hence the string ends at end.
  auto [end, ec] = std::to_chars(text, text + sizeof text, mb, std::chars_format::fixed, 2);
  return std::string(text, end);
}

}  // namespace ondaria
