#include "ipc/events.hpp"

#include <algorithm>

#include "ipc/records.hpp"

namespace ondaria {

double progress_percent(std::uint64_t processed, std::uint64_t total) {
  if (total == 0) return 0.0;
  const double percent = static_cast<double>(processed) / static_cast<double>(total) * 100.0;
  return std::min(percent, 100.0);
}

void emit_progress(const AppHandle& app, std::uint64_t processed, std::uint64_t total, std::string_view text,
                   std::uint64_t files_done, std::uint64_t total_files, std::uint64_t kept_bytes,
                   std::uint64_t kept_files) {
  app.emit(kProgressEvent,
           to_compact_text(to_json(ProgressPayload{progress_percent(processed, total), std::string(text), processed,
                                                   total, files_done, total_files, kept_bytes, kept_files})));
}

void emit_log(const AppHandle& app, std::string_view message, LogKind kind) {
  app.emit_line(kind, to_compact_text(to_json(LogPayload{std::string(message), kind})));
}

void emit_finished(const AppHandle& app, bool success, std::uint64_t files, std::uint64_t bytes) {
  app.emit(kFinishedEvent, to_compact_text(to_json(FinishedPayload{success, files, bytes})));
}

}  // namespace ondaria
