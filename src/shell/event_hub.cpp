/*
 * Fans each job event out to every connected stream, where it waits in that stream's own queue
 * until the reader takes it. The hub's lock is always taken before a stream's, never the other way
 * round. A reader waiting in take() holds only its stream's lock and gives it up while it sleeps,
 * so emit() can still push.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

namespace ondaria {

std::vector<QueuedEvent> EventStream::take(std::chrono::milliseconds timeout, std::chrono::milliseconds gather) {
  std::unique_lock lock(mutex_);
  // Once closed, neither wait blocks: what is left in the queue comes out at once.
  ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
  if (gather.count() > 0 && !queue_.empty())
    ready_.wait_for(lock, gather, [&] { return queue_.size() >= kGatherEnough || closed_; });
  std::vector<QueuedEvent> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

bool EventStream::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventStream::push(std::string_view name, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Only the last queued event is overwritten, so progress never overtakes an event of another
    // kind. With 256 queued and a different event last, the queue still grows.
    if (queue_.size() >= EventHub::kBehindThreshold && name == kProgressEvent && !queue_.empty() &&
        queue_.back().name == kProgressEvent) {
      queue_.back().payload_json = std::move(payload);  // the unsent one is superseded
    } else {
      queue_.push_back(QueuedEvent{std::string(name), std::move(payload)});
    }
  }
  ready_.notify_one();
}

void EventStream::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  // Pushing under the hub's lock keeps one job's order identical on every stream.
  for (const auto& stream : streams_) stream->push(event, payload_json);
}

std::shared_ptr<EventStream> EventHub::connect() {
  auto stream = std::make_shared<EventStream>();
  std::lock_guard lock(mutex_);
  streams_.push_back(stream);
  return stream;
}

void EventHub::disconnect(const std::shared_ptr<EventStream>& stream) {
  {
    std::lock_guard lock(mutex_);
    std::erase(streams_, stream);
    std::erase(closing_, stream);
    stream->close();
  }
  let_go_.notify_all();
}

int EventHub::connected() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(streams_.size());
}

bool EventHub::close_all(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  for (const auto& stream : streams_) {
    stream->close();
    closing_.push_back(stream);
  }
  streams_.clear();
  // The wait releases the hub's lock, which disconnect() needs to take its stream out of closing_.
  return let_go_.wait_for(lock, wait, [&] { return closing_.empty(); });
}

}  // namespace ondaria
