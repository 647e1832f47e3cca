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
//
// A job may send a progress event per chunk, far more than a page can show:
// progress goes out at most once per frame, the newest. A progress sent less
// than a frame after the last one went out is held, with every line sent
// after it, until the frame is due; a newer progress replaces the held one.
// So lines and the end always arrive, in the order sent, and no progress
// ever comes after a line sent after it. Held events have no number yet.
// Lines sent faster than a frame can hold go out early with the progress
// before them, so that no batch is big enough to end a stream that keeps up.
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

// The time progress is framed by, and how a reader waits for it; tests
// put in a clock they move by hand.
class HubClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~HubClock() = default;
  virtual time_point now() const = 0;
  // Waits on `ready`, whose mutex `lock` holds, until notified or `until`;
  // may return early.
  virtual void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                          time_point until) const = 0;
};

// The real one.
std::shared_ptr<const HubClock> steady_hub_clock();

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
  // than kGatherEnough are waiting; returns what is there (maybe none). A
  // frame's held events that fall due meanwhile go out then.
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
  // At most one progress event goes out per frame.
  static constexpr std::chrono::milliseconds kProgressFrame{30};
  // Held events that cost this much (as the log counts them) go out before
  // their frame's end: no batch is big enough to end a stream that keeps up.
  static constexpr std::size_t kUnsentBytes = kLogBytes / 16;

  explicit EventHub(std::shared_ptr<const HubClock> clock = steady_hub_clock());

  // An event sent outside any job (test stand-ins): numbered and delivered.
  void emit(std::string_view event, std::string payload_json) override;
  void emit_line(LogKind kind, std::string payload_json) override;
  AppHandle begin_job(std::string_view operation, std::string_view destination) override;
  // Held events whose frame is due are sent first: a page that asks while
  // the job is quiet sees its newest progress.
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

  // An event not numbered yet: its job's number (0 outside any job).
  struct Unsent {
    std::string name;
    std::string payload_json;
    std::uint64_t job = 0;
    std::optional<LogKind> kind;
  };

  // Numbers, records and delivers one event, or holds it for its frame;
  // `job` is null outside any job.
  void send(JobSink* job, std::string_view event, std::string payload_json, std::optional<LogKind> kind = {});
  // Under the lock: sends what is held once its frame is due.
  void send_unsent_if_due(HubClock::time_point now);
  HubClock::time_point unsent_due() const;
  // Under the lock: numbers, records and delivers everything held, in order.
  void send_unsent(HubClock::time_point now);
  void number(Unsent event);
  void job_gone(JobSink& job);
  // Under the lock: the event numbered `id` while the log holds it (null
  // when dropped as superseded).
  const Held* logged(std::uint64_t id) const;
  void supersede_far_behind();
  void trim_log();
  void close(EventStream& stream, bool fell_behind);
  static std::size_t cost_of(const QueuedEvent& event);
  static std::size_t unsent_cost(const Unsent& event);

  const std::shared_ptr<const HubClock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable let_go_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  // The events from log_first_id_ on; a null entry is a superseded progress event.
  std::deque<Held> log_;
  std::uint64_t log_first_id_ = 1;
  std::size_t log_bytes_ = 0;
  std::uint64_t last_event_id_ = 0;
  // Held back for the frame: at most one progress event and the lines sent
  // with or after it, in order; sent when the frame is due and someone
  // sends, reads or asks for the state. A replaced progress leaves an empty slot.
  std::vector<Unsent> unsent_;
  std::optional<std::size_t> unsent_progress_;  // where the held progress is
  std::size_t unsent_bytes_ = 0;
  // When the last progress event went out; its frame ends kProgressFrame later.
  std::optional<HubClock::time_point> progress_sent_at_;
  std::uint64_t jobs_begun_ = 0;
  OperationRecord record_;
  std::vector<std::shared_ptr<EventStream>> closing_;  // closed, reader not yet gone
  bool closed_for_good_ = false;  // close_all was called
};

}  // namespace ondaria
