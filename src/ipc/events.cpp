#include "ipc/events.hpp"

#include <algorithm>

#include "ipc/json_text.hpp"
#include "ipc/records.hpp"

namespace ondaria {
namespace {

// `"name":`, after a comma unless it is the first member.
void append_key(std::string& out, std::string_view name) {
  if (out.back() != '{') out.push_back(',');
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

}  // namespace

double progress_percent(std::uint64_t processed, std::uint64_t total) {
  if (total == 0) return 0.0;
  const double percent = static_cast<double>(processed) / static_cast<double>(total) * 100.0;
  return std::min(percent, 100.0);
}

// Each payload is the text to_compact_text(to_json(...)) gives for its
// record, members in the record's order, written in a few appends.
void emit_progress(const AppHandle& app, std::uint64_t processed, std::uint64_t total, std::string_view text,
                   std::uint64_t files_done, std::uint64_t total_files, std::uint64_t kept_bytes,
                   std::uint64_t kept_files) {
  std::string payload;
  payload.reserve(200 + text.size());
  payload.push_back('{');
  append_key(payload, "percent");
  append_json_number(payload, progress_percent(processed, total));
  append_key(payload, "text");
  append_json_string(payload, text);
  append_key(payload, "processed_bytes");
  append_json_number(payload, processed);
  append_key(payload, "total_bytes");
  append_json_number(payload, total);
  append_key(payload, "files_done");
  append_json_number(payload, files_done);
  append_key(payload, "total_files");
  append_json_number(payload, total_files);
  append_key(payload, "kept_bytes");
  append_json_number(payload, kept_bytes);
  append_key(payload, "kept_files");
  append_json_number(payload, kept_files);
  payload.push_back('}');
  app.emit(kProgressEvent, std::move(payload));
}

void emit_log(const AppHandle& app, std::string_view message, LogKind kind) {
  std::string payload;
  payload.reserve(40 + message.size());
  payload.push_back('{');
  append_key(payload, "message");
  append_json_string(payload, message);
  append_key(payload, "kind");
  append_json_string(payload, log_kind_name(kind));
  payload.push_back('}');
  app.emit_line(kind, std::move(payload));
}

void emit_finished(const AppHandle& app, bool success, std::uint64_t files, std::uint64_t bytes) {
  std::string payload;
  payload.push_back('{');
  append_key(payload, "success");
  append_json_bool(payload, success);
  append_key(payload, "files");
  append_json_number(payload, files);
  append_key(payload, "bytes");
  append_json_number(payload, bytes);
  payload.push_back('}');
  app.emit(kFinishedEvent, std::move(payload));
}

}  // namespace ondaria
