#pragma once
// The application handle a job holds, and the three senders it reports through.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ipc/records.hpp"

namespace ondaria {

inline constexpr std::string_view kProgressEvent = "operation://progress";
inline constexpr std::string_view kLogEvent = "operation://log";
inline constexpr std::string_view kFinishedEvent = "operation://finished";

// Whoever delivers events to the page. Must accept calls from any thread and
// must never block the caller for long.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // A log line with its kind as a value, for receivers that count lines
  // without reading them; to the others it is a log event like any other.
  virtual void emit_line(LogKind kind, std::string payload_json) { emit(kLogEvent, std::move(payload_json)); }
};

// A cheap copyable handle to the running application; each job owns a copy.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}
  void emit(std::string_view event, std::string payload_json) const {
    if (sink_) sink_->emit(event, std::move(payload_json));
  }
  void emit_line(LogKind kind, std::string payload_json) const {
    if (sink_) sink_->emit_line(kind, std::move(payload_json));
  }

 private:
  std::shared_ptr<EventSink> sink_;
};

// processed / total * 100, 0 when the total is 0, never above 100.
double progress_percent(std::uint64_t processed, std::uint64_t total);

// `files_done`: files written so far; `total_files`: how many the job will
// write (0 where it is not counted); `kept_bytes` and `kept_files`: files
// kept as they were, their bytes inside `processed`.
void emit_progress(const AppHandle& app, std::uint64_t processed, std::uint64_t total, std::string_view text,
                   std::uint64_t files_done, std::uint64_t total_files = 0, std::uint64_t kept_bytes = 0,
                   std::uint64_t kept_files = 0);
// The same with the bar by entries rather than bytes: `files_done` of
// `total_files` gives the percentage (a deletion counts what it removed).
void emit_progress_by_entries(const AppHandle& app, std::uint64_t processed, std::uint64_t total,
                              std::string_view text, std::uint64_t files_done, std::uint64_t total_files);
void emit_log(const AppHandle& app, std::string_view message, LogKind kind);
// `files` and `bytes`: what the job wrote; `scan`: a scan's result.
void emit_finished(const AppHandle& app, bool success, std::uint64_t files = 0, std::uint64_t bytes = 0,
                   std::uint64_t verified = 0, std::span<const std::string> failed = {},
                   const ScanSummary* scan = nullptr);

}  // namespace ondaria
