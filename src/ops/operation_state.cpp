/*
 * Keeps a running summary of the current job's events and turns it into a snapshot on request.
 * job_begun queues a job's operation and destination, note files each event under the job that
 * sent it, and the first event of a different job starts the record over with what was queued.
 * Payloads are stored as text and parsed only in state(), which keeps the cost per event low.
 * job_ended stops the clock once no job is left unfinished.
 */
#include "ops/operation_state.hpp"

#include <algorithm>

namespace ondaria {

Json to_json(const OperationState& v) {
  Json out = Json::object();
  out["running"] = v.running;
  out["progress"] = v.progress;
  out["log"] = v.log;
  out["first_event_id"] = v.first_event_id;
  out["last_event_id"] = v.last_event_id;
  out["operation"] = v.operation;
  out["elapsed_ms"] = v.elapsed_ms;
  out["files_done"] = v.files_done;
  out["log_event_ids"] = v.log_event_ids;
  out["log_counts"] = v.log_counts;
  out["finished"] = v.finished;
  out["finished_event_id"] = v.finished_event_id;
  out["paused"] = v.paused;
  out["destination"] = v.destination;
  return out;
}

void OperationRecord::start_over(std::uint64_t job, std::uint64_t first_event_id, Clock::time_point now) {
  job_ = job;
  first_event_id_ = first_event_id;
  operation_.clear();
  destination_.clear();
  // A job that was never queued, or whose entry was already taken, leaves both strings empty.
  if (auto it = std::ranges::find(waiting_, job, &WaitingJob::job); it != waiting_.end()) {
    operation_ = std::move(it->operation);
    destination_ = std::move(it->destination);
    waiting_.erase(it);
  }
  started_at_ = now;
  files_done_ = 0;
  // The old progress text stays in its buffer; this flag alone keeps state() from showing it.
  has_progress_ = false;
  lines_.clear();
  line_ids_.clear();
  oldest_ = 0;
  line_counts_.clear();
  finished_.clear();
  finished_event_id_ = 0;
}

void OperationRecord::job_begun(std::uint64_t job, std::uint64_t next_event_id, std::string operation,
                                std::string destination, Clock::time_point now) {
  waiting_.push_back({job, std::move(operation), std::move(destination)});
  // The entry must be queued first, because start_over takes it out again at once. With another
  // job unfinished it stays queued until note sees this job's first event.
  if (unfinished_++ == 0) start_over(job, next_event_id, now);
}

void OperationRecord::job_ended(Clock::time_point now) {
  if (unfinished_ > 0) --unfinished_;
  if (unfinished_ == 0) {
    ended_at_ = now;
    // Nothing waits any more: whatever was left there never sent an event.
    waiting_.clear();
  }
}

void OperationRecord::note(std::uint64_t job, std::uint64_t event_id, std::string_view event,
                           std::string_view payload_json, std::optional<LogKind> kind, Clock::time_point now) {
  if (job != 0 && job != job_) start_over(job, event_id, now);
  if (event == kProgressEvent) {
    progress_.assign(payload_json);
    has_progress_ = true;
  } else if (event == kLogEvent) {
    note_line(event_id, payload_json, kind);
  } else if (event == kFinishedEvent) {
    finished_.assign(payload_json);
    finished_event_id_ = event_id;
  }
}

void OperationRecord::note_line(std::uint64_t event_id, std::string_view payload_json, std::optional<LogKind> kind) {
  if (kind) {
    if (*kind == LogKind::item) ++files_done_;
    const std::string_view name = log_kind_name(*kind);
    if (auto it = line_counts_.find(name); it != line_counts_.end())
      ++it->second;
    else
      line_counts_.emplace(std::string(name), 1);
  }
  if (lines_.size() < kOperationLogLines) {
    lines_.emplace_back(payload_json);
    line_ids_.push_back(event_id);
  } else {
    lines_[oldest_].assign(payload_json);  // the slot keeps its storage
    line_ids_[oldest_] = event_id;
    oldest_ = (oldest_ + 1) % lines_.size();
  }
}

OperationState OperationRecord::state(std::uint64_t last_event_id, Clock::time_point now) const {
  OperationState out;
  out.running = unfinished_ > 0;
  out.first_event_id = first_event_id_;
  out.last_event_id = last_event_id;
  out.operation = operation_;
  out.destination = destination_;
  out.files_done = files_done_;
  // Once nothing runs, the time is frozen at `ended_at_`, however late the snapshot is asked for.
  const Clock::time_point until = out.running ? now : ended_at_;
  if (first_event_id_ != 0 && until > started_at_)
    out.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - started_at_).count());
  // Parsing with exceptions off yields a discarded value for bad text, which becomes null here
  // instead of throwing.
  if (has_progress_) out.progress = Json::parse(progress_, nullptr, false);
  if (out.progress.is_discarded()) out.progress = nullptr;
  // The progress carries the count for jobs that log no line per file
  // (extraction); a file's line may be one ahead of the last progress.
  if (out.progress.is_object())
    if (auto it = out.progress.find("files_done"); it != out.progress.end() && it->is_number_unsigned())
      out.files_done = std::max<std::uint64_t>(out.files_done, it->get<std::uint64_t>());
  out.log.reserve(lines_.size());
  out.log_event_ids.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Oldest first: with `oldest_` at 2 in a full ring, reading goes from slot 2 up to 9,999, then
    // 0 and 1.
    const std::size_t slot = (oldest_ + i) % lines_.size();
    const Json payload = Json::parse(lines_[slot], nullptr, false);
    // A payload without a message text is skipped in both lists, so that `log` and `log_event_ids`
    // keep matching positions.
    if (payload.is_object())
      if (auto it = payload.find("message"); it != payload.end() && it->is_string()) {
        out.log.push_back(*it);
        out.log_event_ids.push_back(line_ids_[slot]);
      }
  }
  for (const auto& [kind, count] : line_counts_) out.log_counts[kind] = count;
  if (!finished_.empty()) {
    out.finished = Json::parse(finished_, nullptr, false);
    if (out.finished.is_discarded()) out.finished = nullptr;
    else out.finished_event_id = finished_event_id_;
  }
  return out;
}

}  // namespace ondaria
