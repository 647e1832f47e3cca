#include "bridge/event_hub.hpp"

#include <algorithm>

namespace ondaria {
namespace {

// What holding one event costs besides its text: the shared block and the
// log's slot; a superseded event keeps only its slot.
constexpr std::size_t kHeldCost = 112;
constexpr std::size_t kSlotCost = 16;

std::size_t text_size(const QueuedEvent& event) { return event.name.size() + event.payload_json.size(); }

}  // namespace

std::size_t EventHub::cost_of(const QueuedEvent& event) { return text_size(event) + kHeldCost; }

std::size_t EventHub::unsent_cost(const Unsent& event) {
  return event.name.size() + event.payload_json.size() + kHeldCost;
}

namespace {

class SteadyHubClock : public HubClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                  time_point until) const override {
    ready.wait_until(lock, until);
  }
};

}  // namespace

std::shared_ptr<const HubClock> steady_hub_clock() { return std::make_shared<const SteadyHubClock>(); }

EventHub::EventHub(std::shared_ptr<const HubClock> clock) : clock_(std::move(clock)) {}

std::vector<QueuedEvent> EventStream::take(std::chrono::milliseconds timeout, std::chrono::milliseconds gather) {
  std::vector<Held> taken;
  {
    std::unique_lock lock(hub_.mutex_);
    const HubClock& clock = *hub_.clock_;
    // Superseded events count too: a wait ends a little early at worst.
    const auto waiting = [&]() -> std::uint64_t {
      return closed_ ? rest_.size() : hub_.last_event_id_ + 1 - next_id_;
    };
    // Until `enough` are waiting, or for `limit`; a reader waiting while
    // events are held sends them when their frame is due (a quiet job sends
    // nothing that would).
    const auto wait_for = [&](std::uint64_t enough, std::chrono::milliseconds limit) {
      const auto deadline = clock.now() + limit;
      for (;;) {
        const auto now = clock.now();
        hub_.send_unsent_if_due(now);
        if (closed_ || waiting() >= enough || now >= deadline) break;
        wake_at_ = next_id_ + enough - 1;
        const auto until = hub_.unsent_.empty() ? deadline : std::min(deadline, hub_.unsent_due());
        clock.wait_until(ready_, lock, until);
      }
      wake_at_.reset();
    };
    wait_for(1, timeout);
    if (gather.count() > 0 && !closed_ && waiting() > 0 && waiting() < kGatherEnough) wait_for(kGatherEnough, gather);
    std::size_t bytes = 0;
    const auto room = [&] { return taken.size() < kGatherEnough && bytes < kTakeBytes; };
    if (closed_) {
      while (!rest_.empty() && room()) {
        bytes += text_size(*rest_.front());
        taken.push_back(std::move(rest_.front()));
        rest_.pop_front();
      }
    } else {
      for (; next_id_ <= hub_.last_event_id_ && room(); ++next_id_) {
        const Held* event = hub_.logged(next_id_);
        if (!event || !*event) continue;  // superseded while this stream was far behind
        bytes += text_size(**event);
        taken.push_back(*event);
      }
    }
  }
  // Copied out after the lock: a job never waits while a reader copies.
  std::vector<QueuedEvent> out;
  out.reserve(taken.size());
  for (const auto& event : taken) out.push_back(*event);
  return out;
}

bool EventStream::closed() const {
  std::lock_guard lock(hub_.mutex_);
  return closed_;
}

bool EventStream::drained() const {
  std::lock_guard lock(hub_.mutex_);
  return closed_ && rest_.empty();
}

bool EventStream::fell_behind() const {
  std::lock_guard lock(hub_.mutex_);
  return fell_behind_;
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

const EventHub::Held* EventHub::logged(std::uint64_t id) const {
  if (id < log_first_id_ || id - log_first_id_ >= log_.size()) return nullptr;
  return &log_[id - log_first_id_];
}

void EventHub::send(JobSink* job, std::string_view event, std::string payload_json, std::optional<LogKind> kind) {
  std::lock_guard lock(mutex_);
  // Numbering, recording and logging under the hub's lock keeps one job's
  // order identical on every stream, and puts a snapshot of the record
  // between two events.
  const auto now = clock_->now();
  send_unsent_if_due(now);
  const bool progress = event == kProgressEvent;
  // A progress within the frame of the last one waits for the frame's end,
  // and so does every line sent while one waits; anything else ends the wait.
  const bool hold = progress ? progress_sent_at_ && now < *progress_sent_at_ + kProgressFrame
                             : event == kLogEvent && !unsent_.empty();
  // Only the start of a hold changes when a waiting reader must look again
  // (the frame's end): a progress that replaces the one held alone wakes
  // nobody, or a job of small files would wake the reader twice a file.
  const bool first_unsent = hold && unsent_.empty();
  if (progress && unsent_progress_) {
    // The newer one takes its place at the end; a slot left behind is
    // skipped, so a run of progress and lines costs no shifting.
    unsent_bytes_ -= unsent_cost(unsent_[*unsent_progress_]);
    if (*unsent_progress_ + 1 == unsent_.size())
      unsent_.pop_back();
    else
      unsent_[*unsent_progress_] = Unsent{};
  }
  if (progress && hold) unsent_progress_ = unsent_.size();
  unsent_.push_back(Unsent{std::string(event), std::move(payload_json), job ? job->job_ : 0, kind});
  unsent_bytes_ += unsent_cost(unsent_.back());
  if (first_unsent) {
    // A reader waiting for its keep-alive now waits for the frame's end.
    for (const auto& stream : streams_)
      if (stream->wake_at_) stream->ready_.notify_one();
  }
  if (hold && unsent_bytes_ < kUnsentBytes) return;
  send_unsent(now);
  if (job && event == kFinishedEvent && !job->ended_) {
    job->ended_ = true;
    record_.job_ended();
  }
}

HubClock::time_point EventHub::unsent_due() const { return *progress_sent_at_ + kProgressFrame; }

void EventHub::send_unsent_if_due(HubClock::time_point now) {
  if (!unsent_.empty() && now >= unsent_due()) send_unsent(now);
}

void EventHub::send_unsent(HubClock::time_point now) {
  for (auto& event : unsent_) {
    if (event.name.empty()) continue;  // replaced by a newer progress
    if (event.name == kProgressEvent) progress_sent_at_ = now;
    number(std::move(event));
  }
  unsent_.clear();
  unsent_progress_.reset();
  unsent_bytes_ = 0;
  trim_log();
  // Only a reader waiting for an event sent now is woken: a job never pays
  // for every stream's every wake-up.
  for (const auto& stream : streams_) {
    if (stream->wake_at_ && last_event_id_ >= *stream->wake_at_) {
      stream->wake_at_.reset();
      stream->ready_.notify_one();
    }
  }
}

void EventHub::number(Unsent event) {
  const std::uint64_t id = ++last_event_id_;
  record_.note(event.job, id, event.name, event.payload_json, event.kind);
  if (streams_.empty()) {  // no one to send it to
    log_.clear();
    log_first_id_ = id + 1;
    log_bytes_ = 0;
    return;
  }
  auto held = std::make_shared<const QueuedEvent>(QueuedEvent{std::move(event.name), std::move(event.payload_json), id});
  log_bytes_ += cost_of(*held);
  log_.push_back(std::move(held));
  supersede_far_behind();
}

// The event kBehindThreshold behind the newest is read from now on only by
// streams that far behind: a progress event there that the next one
// supersedes need not reach them.
void EventHub::supersede_far_behind() {
  if (last_event_id_ <= kBehindThreshold) return;
  const std::uint64_t id = last_event_id_ - kBehindThreshold;
  const Held* event = logged(id);
  const Held* next = logged(id + 1);
  if (!event || !*event || !next || !*next) return;
  if ((*event)->name != kProgressEvent || (*next)->name != kProgressEvent) return;
  log_bytes_ -= cost_of(**event) - kSlotCost;
  log_[id - log_first_id_].reset();
}

void EventHub::trim_log() {
  const auto drop_oldest = [&] {
    log_bytes_ -= log_.front() ? cost_of(*log_.front()) : kSlotCost;
    log_.pop_front();
    ++log_first_id_;
  };
  // What every stream has taken is not kept.
  std::uint64_t needed = last_event_id_ + 1;
  for (const auto& stream : streams_) needed = std::min(needed, stream->next_id_);
  while (!log_.empty() && log_first_id_ < needed) drop_oldest();
  if (log_bytes_ <= kLogBytes) return;
  // Past the bound the oldest go, and a stream that still needed them has
  // fallen too far behind: it ends, and the page catches up on reconnecting.
  while (!log_.empty() && log_bytes_ > kLogBytes) drop_oldest();
  std::erase_if(streams_, [&](const std::shared_ptr<EventStream>& stream) {
    if (stream->next_id_ >= log_first_id_) return false;
    close(*stream, true);
    return true;
  });
}

void EventHub::close(EventStream& stream, bool fell_behind) {
  if (stream.closed_) return;
  stream.closed_ = true;
  stream.fell_behind_ = fell_behind;
  // Closed by the server: what was sent to it before still goes out.
  if (!fell_behind)
    for (std::uint64_t id = stream.next_id_; id <= last_event_id_; ++id)
      if (const Held* event = logged(id); event && *event) stream.rest_.push_back(*event);
  stream.wake_at_.reset();
  stream.ready_.notify_all();
}

void EventHub::job_gone(JobSink& job) {
  std::lock_guard lock(mutex_);
  if (job.ended_) return;
  // What it still had held was its last word: it comes before its end.
  if (!unsent_.empty()) send_unsent(clock_->now());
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
    // Sending what is due is what the job's next event would have done; the
    // hub itself is never const (jobs hold it through a shared_ptr).
    const_cast<EventHub*>(this)->send_unsent_if_due(clock_->now());
    record = record_;
    last_event_id = last_event_id_;
  }
  return record.state(last_event_id);
}

AppHandle EventHub::begin_job(std::string_view operation, std::string_view destination) {
  std::lock_guard lock(mutex_);
  const std::uint64_t job = ++jobs_begun_;
  record_.job_begun(job, last_event_id_ + 1, std::string(operation), std::string(destination));
  return AppHandle(std::make_shared<JobSink>(shared_from_this(), job));
}

std::shared_ptr<EventStream> EventHub::connect() {
  auto stream = std::make_shared<EventStream>(*this);
  std::lock_guard lock(mutex_);
  stream->next_id_ = last_event_id_ + 1;
  // Past a shutdown's close_all a new stream would hold its reader, and the
  // server's stop, until its next keep-alive.
  if (closed_for_good_)
    close(*stream, false);
  else
    streams_.push_back(stream);
  return stream;
}

void EventHub::disconnect(const std::shared_ptr<EventStream>& stream) {
  {
    std::lock_guard lock(mutex_);
    std::erase(streams_, stream);
    std::erase(closing_, stream);
    if (!stream->closed_) {
      stream->closed_ = true;  // no reader is left to take anything
      stream->ready_.notify_all();
    }
    trim_log();
  }
  let_go_.notify_all();
}

int EventHub::connected() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(streams_.size());
}

void EventHub::drop_all() {
  std::lock_guard lock(mutex_);
  if (!unsent_.empty()) send_unsent(clock_->now());  // sent before the close: it still goes out
  for (const auto& stream : streams_) close(*stream, false);
  streams_.clear();
  trim_log();
}

bool EventHub::close_all(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  closed_for_good_ = true;
  if (!unsent_.empty()) send_unsent(clock_->now());  // sent before the close: it still goes out
  for (const auto& stream : streams_) {
    close(*stream, false);
    closing_.push_back(stream);
  }
  streams_.clear();
  trim_log();
  return let_go_.wait_for(lock, wait, [&] { return closing_.empty(); });
}

}  // namespace ondaria
