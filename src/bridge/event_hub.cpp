#include "bridge/event_hub.hpp"

#include <algorithm>

namespace ondaria {

std::vector<QueuedEvent> EventStream::take(std::chrono::milliseconds timeout, std::chrono::milliseconds gather) {
  std::unique_lock lock(mutex_);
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

void EventStream::push(std::string_view name, std::string payload, std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (queue_.size() >= EventHub::kBehindThreshold && name == kProgressEvent && !queue_.empty() &&
        queue_.back().name == kProgressEvent) {
      queue_.back().payload_json = std::move(payload);  // the unsent one is superseded
      queue_.back().id = id;
    } else {
      queue_.push_back(QueuedEvent{std::string(name), std::move(payload), id});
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

// The handle one job reports through: its events are the job's, and its end
// is known even when the job never said so.
class EventHub::JobSink : public EventSink {
 public:
  JobSink(std::shared_ptr<EventHub> hub, std::uint64_t job) : hub_(std::move(hub)), job_(job) {}
  ~JobSink() override { hub_->job_gone(*this); }
  void emit(std::string_view event, std::string payload_json) override {
    hub_->send(this, event, std::move(payload_json));
  }
  void emit_line(LogKind kind, std::string payload_json) override {
    hub_->send(this, kLogEvent, std::move(payload_json), kind);
  }

 private:
  friend class EventHub;
  std::shared_ptr<EventHub> hub_;
  std::uint64_t job_;
  bool ended_ = false;  // under the hub's lock
};

void EventHub::emit(std::string_view event, std::string payload_json) { send(nullptr, event, std::move(payload_json)); }

void EventHub::emit_line(LogKind kind, std::string payload_json) {
  send(nullptr, kLogEvent, std::move(payload_json), kind);
}

void EventHub::send(JobSink* job, std::string_view event, std::string payload_json, std::optional<LogKind> kind) {
  std::lock_guard lock(mutex_);
  // Numbering, recording and pushing under the hub's lock keeps one job's
  // order identical on every stream, and puts a snapshot of the record
  // between two events.
  const std::uint64_t id = ++last_event_id_;
  record_.note(job ? job->job_ : 0, id, event, payload_json, kind);
  if (job && event == kFinishedEvent && !job->ended_) {
    job->ended_ = true;
    record_.job_ended();
  }
  for (const auto& stream : streams_) stream->push(event, payload_json, id);
}

void EventHub::job_gone(JobSink& job) {
  std::lock_guard lock(mutex_);
  if (job.ended_) return;
  job.ended_ = true;
  record_.job_ended();
}

OperationState EventHub::operation_state() const {
  // A copy under the lock, read out after it: a job does not wait while
  // ten thousand lines are decoded.
  OperationRecord record;
  std::uint64_t last_event_id = 0;
  {
    std::lock_guard lock(mutex_);
    record = record_;
    last_event_id = last_event_id_;
  }
  return record.state(last_event_id);
}

AppHandle EventHub::begin_job(std::string_view operation) {
  std::lock_guard lock(mutex_);
  const std::uint64_t job = ++jobs_begun_;
  record_.job_begun(job, last_event_id_ + 1, std::string(operation));
  return AppHandle(std::make_shared<JobSink>(shared_from_this(), job));
}

std::shared_ptr<EventStream> EventHub::connect() {
  auto stream = std::make_shared<EventStream>();
  std::lock_guard lock(mutex_);
  // Past a shutdown's close_all a new stream would hold its reader, and the
  // server's stop, until its next keep-alive.
  if (closed_for_good_)
    stream->close();
  else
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

void EventHub::drop_all() {
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) stream->close();
  streams_.clear();
}

bool EventHub::close_all(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  closed_for_good_ = true;
  for (const auto& stream : streams_) {
    stream->close();
    closing_.push_back(stream);
  }
  streams_.clear();
  return let_go_.wait_for(lock, wait, [&] { return closing_.empty(); });
}

}  // namespace ondaria
