#pragma once
// What a page that opens while a job runs (a reload, a second window) needs
// in order to show it: the record get_operation_state answers, the
// bookkeeping that keeps it as events pass, and where jobs get the handle
// they report through.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/events.hpp"
#include "ipc/records.hpp"

namespace ondaria {

// Every event sent to the page carries an id, counted from 1 per process in
// the order events were sent. The record is exact as of `last_event_id`:
// a page drops the events it got on its stream numbered from
// `first_event_id` to `last_event_id` (the record holds them), applies those
// before `first_event_id` ahead of the record and those after it behind.
struct OperationState {
  bool running = false;             // a job runs or waits for its turn
  Json progress;                    // the last progress payload as sent, or null
  std::vector<std::string> log;     // the job's log lines so far, the newest kOperationLogLines at most
  std::uint64_t first_event_id = 0; // the job's first event (or the one it will send), 0 with no job yet
  std::uint64_t last_event_id = 0;  // the newest event the record reflects, 0 before any
  // So that a page which did not start the job can still show its speed and
  // closing line: which operation it is, how long it has run (ms) and how
  // many files it has written.
  std::string operation;            // "copy", "move", "extract"; empty with no job yet
  std::uint64_t elapsed_ms = 0;     // up to its end once it has ended
  std::uint64_t files_done = 0;
  // So that a page whose stream missed some events shows only what it has
  // not shown, and an end that fell into the gap: each line's event number,
  // the job's lines per kind (all of them, not only those `log` holds), and
  // its finished payload once sent (null before) with that event's number.
  std::vector<std::uint64_t> log_event_ids;
  Json log_counts = Json::object();
  Json finished;
  std::uint64_t finished_event_id = 0;
  // The job was paused and not resumed: the record's owner does not know
  // it, whoever holds the jobs does.
  bool paused = false;
  // Where the job writes ("" for one that writes nowhere, or with no job
  // yet), so that a page which did not start it can offer to try again
  // what failed.
  std::string destination;
};

Json to_json(const OperationState& v);

inline constexpr std::size_t kOperationLogLines = 10'000;

// The running (or last) job's state, kept from the events as they pass. Not
// thread-safe: its owner calls it under the lock that also orders the events
// on every stream, so that a snapshot falls between two events. Each event
// costs a copy of its payload into storage that is used again: memory stays
// at the newest kOperationLogLines lines and one progress payload.
class OperationRecord {
 public:
  using Clock = std::chrono::steady_clock;

  // A job was handed its handle and counts as running from now. When no
  // other job is unfinished, the record starts over for it at once, its
  // first event to be `next_event_id`; otherwise at its first event (a job
  // waiting for its turn has not started yet, and its time runs from then).
  void job_begun(std::uint64_t job, std::uint64_t next_event_id, std::string operation = {},
                 std::string destination = {}, Clock::time_point now = Clock::now());
  // A begun job sent its finished event, or its handle is gone without one.
  // Called once per begun job.
  void job_ended(Clock::time_point now = Clock::now());
  // Event `event_id` passed; `job` is the sending job's number, 0 for events
  // sent outside any job (test stand-ins), which go into the current record.
  // A log line's `kind` is counted; a line sent without one only kept.
  void note(std::uint64_t job, std::uint64_t event_id, std::string_view event, std::string_view payload_json,
            std::optional<LogKind> kind = {}, Clock::time_point now = Clock::now());
  OperationState state(std::uint64_t last_event_id, Clock::time_point now = Clock::now()) const;

 private:
  void start_over(std::uint64_t job, std::uint64_t first_event_id, Clock::time_point now);

  struct WaitingJob {
    std::uint64_t job;
    std::string operation;
    std::string destination;
  };

  void note_line(std::uint64_t event_id, std::string_view payload_json, std::optional<LogKind> kind);

  int unfinished_ = 0;
  std::uint64_t job_ = 0;
  std::string operation_;
  std::string destination_;
  Clock::time_point started_at_{};
  Clock::time_point ended_at_{};  // when nothing was left running; its time stops there
  std::uint64_t files_done_ = 0;
  // Begun while another job ran: their operations, until their first event.
  std::vector<WaitingJob> waiting_;
  std::uint64_t first_event_id_ = 0;
  bool has_progress_ = false;
  std::string progress_;
  // Log payloads as sent and their event numbers, in a ring once full:
  // `oldest_` is where the oldest is.
  std::vector<std::string> lines_;
  std::vector<std::uint64_t> line_ids_;
  std::size_t oldest_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> line_counts_;  // by kind
  std::string finished_;  // the finished payload as sent; empty before it
  std::uint64_t finished_event_id_ = 0;
};

// Where jobs report: each new job gets the handle it sends its events
// through, and what it sent is kept for a page that opens later.
class JobEvents {
 public:
  virtual ~JobEvents() = default;
  // The handle for one new job. The job counts as running from now until it
  // sends its finished event or, failing that, the last copy of the handle
  // is gone.
  virtual AppHandle begin_job(std::string_view operation, std::string_view destination) = 0;
  virtual OperationState operation_state() const = 0;
};

}  // namespace ondaria
