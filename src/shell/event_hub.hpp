#pragma once
// Delivers job events to every connected event stream. Each stream has its own
// queue so a slow page never blocks a job; when a stream falls far behind, only
// progress events that a newer one supersedes are dropped from it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/events.hpp"

namespace ondaria {

struct QueuedEvent {
  std::string name;
  std::string payload_json;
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
  void push(std::string_view name, std::string payload);
  void close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedEvent> queue_;
  bool closed_ = false;
};

class EventHub : public EventSink {
 public:
  // Queue length past which superseded progress events are coalesced.
  static constexpr std::size_t kBehindThreshold = 256;

  void emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<EventStream> connect();
  void disconnect(const std::shared_ptr<EventStream>& stream);
  int connected() const;
  // Wakes and closes every stream (server shutdown). What was queued on a
  // stream before it closed can still be taken; waits up to `wait` for every
  // closed stream's reader to disconnect, true when all have.
  bool close_all(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  mutable std::mutex mutex_;
  std::condition_variable let_go_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  std::vector<std::shared_ptr<EventStream>> closing_;  // closed, reader not yet gone
};

}  // namespace ondaria
