#pragma once
// Delivers job events to every connected event stream. Each stream has its own
// queue so a slow page never blocks a job; when a stream falls far behind, only
// progress events that a newer one supersedes are dropped from it. Every event
// is numbered as it passes, and what jobs sent is kept for a page that opens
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

class EventStream {
 public:
  static constexpr std::size_t kGatherEnough = 512;

  // Waits up to `timeout` for events, then up to `gather` more while fewer
  // than kGatherEnough are queued; returns whatever is queued (maybe none).
  std::vector<QueuedEvent> take(std::chrono::milliseconds timeout,
                                std::chrono::milliseconds gather = std::chrono::milliseconds(0));
  bool closed() const;

 private:
  friend class EventHub;
  void push(std::string_view name, std::string payload, std::uint64_t id);
  void close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedEvent> queue_;
  bool closed_ = false;
};

// Jobs' handles keep the hub alive: own it through a shared_ptr.
class EventHub : public EventSink, public JobEvents, public std::enable_shared_from_this<EventHub> {
 public:
  // Queue length past which superseded progress events are coalesced.
  static constexpr std::size_t kBehindThreshold = 256;

  // An event sent outside any job (test stand-ins): numbered and delivered.
  void emit(std::string_view event, std::string payload_json) override;
  void emit_line(LogKind kind, std::string payload_json) override;
  AppHandle begin_job(std::string_view operation) override;
  OperationState operation_state() const override;
  std::shared_ptr<EventStream> connect();
  void disconnect(const std::shared_ptr<EventStream>& stream);
  int connected() const;
  // Wakes and closes every stream (server shutdown). What was queued on a
  // stream before it closed can still be taken; waits up to `wait` for every
  // closed stream's reader to disconnect, true when all have. A stream that
  // connects afterwards is closed from the start: nothing waits on it.
  bool close_all(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Closes every stream connected now, as close_all does, without waiting
  // and without closing later ones.
  void drop_all();

 private:
  class JobSink;
  // Numbers, records and delivers one event; `job` is null outside any job.
  void send(JobSink* job, std::string_view event, std::string payload_json, std::optional<LogKind> kind = {});
  void job_gone(JobSink& job);

  mutable std::mutex mutex_;
  std::condition_variable let_go_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  std::uint64_t last_event_id_ = 0;
  std::uint64_t jobs_begun_ = 0;
  OperationRecord record_;
  std::vector<std::shared_ptr<EventStream>> closing_;  // closed, reader not yet gone
  bool closed_for_good_ = false;  // close_all was called
};

}  // namespace ondaria
