/*
 * Keeps the latest progress payload and the last log lines of a job, to be read back as one state.
 * job_begun and job_ended count unfinished jobs, note stores payloads as raw text, and state
 * parses them when asked.
 */
#include "ipc/operation_state.hpp"

namespace ondaria {

Json to_json(const OperationState& v) {
  Json out = Json::object();
  out["running"] = v.running;
  out["progress"] = v.progress;
  out["log"] = v.log;
  out["first_event_id"] = v.first_event_id;
  out["last_event_id"] = v.last_event_id;
  return out;
}

void OperationRecord::start_over(std::uint64_t job, std::uint64_t first_event_id) {
  job_ = job;
  first_event_id_ = first_event_id;
  has_progress_ = false;
  lines_.clear();
  oldest_ = 0;
}

void OperationRecord::job_begun(std::uint64_t job, std::uint64_t next_event_id) {
  // Only a job that begins while none is unfinished clears the record here; an overlapping one
  // does so in note, with its first event.
  if (unfinished_++ == 0) start_over(job, next_event_id);
}

void OperationRecord::job_ended() {
  if (unfinished_ > 0) --unfinished_;
}

void OperationRecord::note(std::uint64_t job, std::uint64_t event_id, std::string_view event,
                           std::string_view payload_json) {
  // Job 0 never resets: its events join the record as it stands.
  if (job != 0 && job != job_) start_over(job, event_id);
  if (event == kProgressEvent) {
    progress_.assign(payload_json);
    has_progress_ = true;
  } else if (event == kLogEvent) {
    if (lines_.size() < kOperationLogLines) {
      lines_.emplace_back(payload_json);
    } else {
      lines_[oldest_].assign(payload_json);  // the slot keeps its storage
      // Once full, the list is a ring: with slots a, b, c, line d replaces a and oldest_ becomes
      // 1, so state reads b, c, d.
      oldest_ = (oldest_ + 1) % lines_.size();
    }
  }
}

OperationState OperationRecord::state(std::uint64_t last_event_id) const {
  OperationState out;
  out.running = unfinished_ > 0;
  out.first_event_id = first_event_id_;
  out.last_event_id = last_event_id;
  if (has_progress_) out.progress = Json::parse(progress_, nullptr, false);
  if (out.progress.is_discarded()) out.progress = nullptr;
  out.log.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Json payload = Json::parse(lines_[(oldest_ + i) % lines_.size()], nullptr, false);
    if (payload.is_object())
      if (auto it = payload.find("message"); it != payload.end() && it->is_string()) out.log.push_back(*it);
  }
  return out;
}

}  // namespace ondaria
