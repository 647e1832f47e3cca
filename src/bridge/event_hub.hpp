#pragma once
// Delivers job events to every connected event stream. The hub keeps one log
// of the events sent lately and each stream only its place in it, so neither
// a job's pace nor the memory held depends on how many streams there are or
// how fast they read. When a stream falls far behind, only progress events
// that a newer one supersedes are dropped from what it still has to read; a
// stream that falls further behind than the log holds is ended (the page
// opens it again and catches up from the job's state). Every event is
// numbered as it passes, and what jobs sent is kept for a page that opens
// while one runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/events.hpp"
#include "ops/operation_state.hpp"

namespace ondaria {

struct QueuedEvent {
  std::string name;
  std::string payload_json;
  std::uint64_t id = 0;  // its number among all events sent, from 1
};

class EventHub;

// One reader's place in the hub's log. Its state is under the hub's lock.
class EventStream {
 public:
  // At most this many events, or about kTakeBytes of them, come from one take.
  static constexpr std::size_t kGatherEnough = 512;
  static constexpr std::size_t kTakeBytes = 16 * 1024;

  explicit EventStream(EventHub& hub) : hub_(hub) {}

  // Waits up to `timeout` for events, then up to `gather` more while fewer
  // than kGatherEnough are waiting; returns what is there (maybe none).
  std::vector<QueuedEvent> take(std::chrono::milliseconds timeout,
                                std::chrono::milliseconds gather = std::chrono::milliseconds(0));
  bool closed() const;
  // Closed because it fell further behind than the log holds.
  bool fell_behind() const;
  // Closed, and all it still had to send taken: its reader may end.
  bool drained() const;

 private:
  friend class EventHub;
  using Held = std::shared_ptr<const QueuedEvent>;

  EventHub& hub_;
  std::condition_variable ready_;  // waited on under the hub's lock
  std::uint64_t next_id_ = 0;      // the first event it has not taken
  // Once closed: what it still had to take, kept from the log at the close.
  std::deque<Held> rest_;
  bool closed_ = false;
  bool fell_behind_ = false;
  // While its reader waits: the event whose arrival wakes it.
  std::optional<std::uint64_t> wake_at_;
};

// Jobs' handles keep the hub alive: own it through a shared_ptr.
class EventHub : public EventSink, public JobEvents, public std::enable_shared_from_this<EventHub> {
 public:
  // Events behind the newest past which a superseded progress event is dropped.
  static constexpr std::size_t kBehindThreshold = 256;
  // The log's bound: a stream that needs an event older than the log holds
  // is ended. Counted as the events' text plus what holding each one costs.
  static constexpr std::size_t kLogBytes = 4 * 1024 * 1024;

  // An event sent outside any job (test stand-ins): numbered and delivered.
  void emit(std::string_view event, std::string payload_json) override;
  void emit_line(LogKind kind, std::string payload_json) override;
  AppHandle begin_job(std::string_view operation) override;
  OperationState operation_state() const override;
  std::shared_ptr<EventStream> connect();
  void disconnect(const std::shared_ptr<EventStream>& stream);
  int connected() const;
  // Wakes and closes every stream (server shutdown). What was sent to a
  // stream before it closed can still be taken; waits up to `wait` for every
  // closed stream's reader to disconnect, true when all have. A stream that
  // connects afterwards is closed from the start: nothing waits on it.
  bool close_all(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Closes every stream connected now, as close_all does, without waiting
  // and without closing later ones.
  void drop_all();

 private:
  friend class EventStream;
  class JobSink;
  using Held = EventStream::Held;

  // Numbers, records and delivers one event; `job` is null outside any job.
  void send(JobSink* job, std::string_view event, std::string payload_json, std::optional<LogKind> kind = {});
  void job_gone(JobSink& job);
  // Under the lock: the event numbered `id` while the log holds it (null
  // when dropped as superseded).
  const Held* logged(std::uint64_t id) const;
  void supersede_far_behind();
  void trim_log();
  void close(EventStream& stream, bool fell_behind);
  static std::size_t cost_of(const QueuedEvent& event);

  mutable std::mutex mutex_;
  std::condition_variable let_go_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  // The events from log_first_id_ on; a null entry is a superseded progress event.
  std::deque<Held> log_;
  std::uint64_t log_first_id_ = 1;
  std::size_t log_bytes_ = 0;
  std::uint64_t last_event_id_ = 0;
  std::uint64_t jobs_begun_ = 0;
  OperationRecord record_;
  std::vector<std::shared_ptr<EventStream>> closing_;  // closed, reader not yet gone
  bool closed_for_good_ = false;  // close_all was called
};

}  // namespace ondaria
