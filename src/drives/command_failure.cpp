/*
 * Prefers the child's error stream and falls back to its output when that is blank. The detail is
 * a view into err or out, so both must outlive it.
 */
#include "drives/command_failure.hpp"

#include "text/unicode_text.hpp"

namespace ondaria {

std::string command_failure_message(const std::string& summary, const CapturedOutput& output) {
  std::string err = decode_utf8_lossy(output.stderr_bytes);
  std::string out = decode_utf8_lossy(output.stdout_bytes);
  std::string_view detail = trim_unicode_white_space(err);
  if (detail.empty()) detail = trim_unicode_white_space(out);
  if (detail.empty()) return summary;
  return summary + ": " + std::string(detail);
}

}  // namespace ondaria
