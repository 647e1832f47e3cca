/*
 * Builds the JSON payloads of a job's progress, log and finish events and passes them to the
 * application handle. Member names are written as literals, while texts go through
 * append_json_string, which quotes and escapes them. Both progress senders share send_progress and
 * differ in what the percentage is taken from. The finished payload is moved into the handle,
 * which drops it when it holds no sink.
 */
#include "ipc/events.hpp"

#include <algorithm>

#include "ipc/json_text.hpp"
#include "ipc/records.hpp"

namespace ondaria {

double progress_percent(std::uint64_t processed, std::uint64_t total) {
  // 0 / 0 would be NaN, which std::min below would hand back and append_json_number would write as
  // null instead of a number.
  if (total == 0) return 0.0;
  // Converted before dividing, since integer division would give 0 until the end: 1 of 4 gives 25.
  const double percent = static_cast<double>(processed) / static_cast<double>(total) * 100.0;
  return std::min(percent, 100.0);
}

namespace {

// Each payload is the text to_compact_text(to_json(...)) gives for its
// record, members in the record's order, written in a few appends.
void send_progress(const AppHandle& app, double percent, std::uint64_t processed, std::uint64_t total,
                   std::string_view text, std::uint64_t files_done, std::uint64_t total_files,
                   std::uint64_t kept_bytes, std::uint64_t kept_files) {
  std::string payload;
  // An estimate to limit regrowth; escapes can make the text longer than its size, and the string
  // then grows by itself.
  payload.reserve(200 + text.size());
  payload.append(R"({"percent":)");
  append_json_number(payload, percent);
  payload.append(R"(,"text":)");
  append_json_string(payload, text);
  payload.append(R"(,"processed_bytes":)");
  append_json_number(payload, processed);
  payload.append(R"(,"total_bytes":)");
  append_json_number(payload, total);
  payload.append(R"(,"files_done":)");
  append_json_number(payload, files_done);
  payload.append(R"(,"total_files":)");
  append_json_number(payload, total_files);
  payload.append(R"(,"kept_bytes":)");
  append_json_number(payload, kept_bytes);
  payload.append(R"(,"kept_files":)");
  append_json_number(payload, kept_files);
  payload.push_back('}');
  app.emit(kProgressEvent, std::move(payload));
}

}  // namespace

void emit_progress(const AppHandle& app, std::uint64_t processed, std::uint64_t total, std::string_view text,
                   std::uint64_t files_done, std::uint64_t total_files, std::uint64_t kept_bytes,
                   std::uint64_t kept_files) {
  send_progress(app, progress_percent(processed, total), processed, total, text, files_done, total_files, kept_bytes,
                kept_files);
}

void emit_progress_by_entries(const AppHandle& app, std::uint64_t processed, std::uint64_t total,
                              std::string_view text, std::uint64_t files_done, std::uint64_t total_files) {
  // The byte counts are sent but play no part in the percentage: 3 of 12 entries give 25 whatever
  // the bytes are. The two zeros report no kept files.
  send_progress(app, progress_percent(files_done, total_files), processed, total, text, files_done, total_files, 0,
                0);
}

void emit_log(const AppHandle& app, std::string_view message, LogKind kind) {
  std::string payload;
  payload.reserve(40 + message.size());
  payload.append(R"({"message":)");
  append_json_string(payload, message);
  payload.append(R"(,"kind":)");
  append_json_string(payload, log_kind_name(kind));
  payload.push_back('}');
  app.emit_line(kind, std::move(payload));
}

void emit_finished(const AppHandle& app, bool success, std::uint64_t files, std::uint64_t bytes,
                   std::uint64_t verified, std::span<const std::string> failed, const ScanSummary* scan) {
  std::string payload;
  payload.append(R"({"success":)");
  append_json_bool(payload, success);
  payload.append(R"(,"files":)");
  append_json_number(payload, files);
  payload.append(R"(,"bytes":)");
  append_json_number(payload, bytes);
  payload.append(R"(,"verified":)");
  append_json_number(payload, verified);
  payload.append(R"(,"failed":[)");
  // An empty list still leaves the member in place, as [].
  for (std::size_t i = 0; i < failed.size(); ++i) {
    if (i > 0) payload.push_back(',');
    append_json_string(payload, failed[i]);
  }
  payload.push_back(']');
  // Without a scan the member is left out altogether, not written as null. Inside it, suggested is
  // present either way and null when there is none.
  if (scan) {
    payload.append(R"(,"scan":{"count":)");
    append_json_number(payload, scan->count);
    payload.append(R"(,"longest":)");
    append_json_number(payload, scan->longest);
    payload.append(R"(,"suggested":)");
    if (scan->suggested)
      append_json_string(payload, *scan->suggested);
    else
      payload.append("null");
    payload.append(R"(,"covered":)");
    append_json_number(payload, scan->covered);
    payload.append(R"(,"longest_paths":[)");
    for (std::size_t i = 0; i < scan->longest_paths.size(); ++i) {
      // The separating comma belongs to the opening text of each entry but the first.
      payload.append(i == 0 ? R"({"length":)" : R"(,{"length":)");
      append_json_number(payload, scan->longest_paths[i].length);
      payload.append(R"(,"path":)");
      append_json_string(payload, scan->longest_paths[i].path);
      payload.push_back('}');
    }
    payload.append("]}");
  }
  payload.push_back('}');
  app.emit(kFinishedEvent, std::move(payload));
}

}  // namespace ondaria
