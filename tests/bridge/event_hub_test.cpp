// One log, each stream its place in it: a page that falls far behind loses
// only progress events that a newer one supersedes, never a log line or the
// end of a job; one that falls further behind than the log holds is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_hub.hpp"
#include "ops/run_operation.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;

// A clock the test moves. A reader waiting on it wakes when it is moved
// (under the hub's lock, so no wake-up is lost) or by the hub's own signal.
class ManualClock : public HubClock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                  time_point until) const override {
    {
      std::lock_guard own(mutex_);
      if (now_ >= until) return;
      waits_.push_back({&ready, lock.mutex(), until});
      ++waits_begun_;
    }
    ready.wait(lock);
    std::lock_guard own(mutex_);
    std::erase_if(waits_, [&](const Wait& w) { return w.ready == &ready; });
  }
  void advance(std::chrono::milliseconds by) {
    std::vector<Wait> waits;
    {
      std::lock_guard own(mutex_);
      now_ += by;
      waits = waits_;
    }
    for (const auto& w : waits) {
      std::lock_guard hub(*w.hub_mutex);
      w.ready->notify_all();
    }
  }
  // How many times a reader began to wait.
  std::size_t waits_begun() const {
    std::lock_guard lock(mutex_);
    return waits_begun_;
  }
  // Where a reader waits until now, if one does.
  std::optional<time_point> waiting_until() const {
    std::lock_guard lock(mutex_);
    if (waits_.empty()) return std::nullopt;
    return waits_.front().until;
  }

 private:
  struct Wait {
    std::condition_variable* ready;
    std::mutex* hub_mutex;
    time_point until;
  };
  mutable std::mutex mutex_;
  time_point now_{};
  mutable std::vector<Wait> waits_;
  mutable std::size_t waits_begun_ = 0;
};

// A hub whose frames pass only when the test says so.
struct FramedHub {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>(clock);
  // A progress event a frame after the last one: it goes out at once.
  void progress_in_its_own_frame(std::string payload) {
    clock->advance(EventHub::kProgressFrame);
    hub->emit(kProgressEvent, std::move(payload));
  }
};

std::string progress(int n) { return R"({"percent":)" + std::to_string(n) + "}"; }

std::vector<std::string> names_and_payloads(const std::vector<QueuedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name + " " + e.payload_json);
  return out;
}

// Progress events a frame apart each go out.
TEST(EventHub, AStreamThatKeepsUpGetsEveryEventInOrder) {
  FramedHub framed;
  EventHub& hub = *framed.hub;
  auto stream = hub.connect();
  framed.progress_in_its_own_frame(progress(1));
  framed.progress_in_its_own_frame(progress(2));
  hub.emit(kLogEvent, R"({"message":"a"})");
  EXPECT_EQ(names_and_payloads(stream->take(0ms)),
            (std::vector<std::string>{"operation://progress {\"percent\":1}", "operation://progress {\"percent\":2}",
                                      "operation://log {\"message\":\"a\"}"}));
}

// Progress events here come a frame apart, so that each is numbered and
// only the far-behind rule drops any.
TEST(EventHub, FarBehindOnlySupersededProgressIsDropped) {
  FramedHub framed;
  EventHub& hub = *framed.hub;
  auto slow = hub.connect();
  auto other = hub.connect();
  std::vector<std::string> emitted;
  auto emit = [&](std::string_view name, std::string payload) {
    emitted.push_back(std::string(name) + " " + payload);
    if (name == kProgressEvent) framed.clock->advance(EventHub::kProgressFrame);
    hub.emit(name, std::move(payload));
  };
  const auto files = EventHub::kBehindThreshold + 100;
  for (std::size_t i = 0; i < files; ++i) {
    emit(kLogEvent, "{\"message\":\"l" + std::to_string(i) + "\"}");
    for (int step = 0; step < 3; ++step) emit(kProgressEvent, progress(static_cast<int>(3 * i) + step));
  }
  emit("operation://finished", R"({"success":true})");

  std::vector<QueuedEvent> events;
  for (auto batch = slow->take(0ms); !batch.empty(); batch = slow->take(0ms))
    events.insert(events.end(), batch.begin(), batch.end());
  const auto got = names_and_payloads(events);
  // The newest events, those read by a stream that keeps up, are all there...
  const auto intact = EventHub::kBehindThreshold;
  ASSERT_GT(got.size(), intact);
  EXPECT_EQ(std::vector<std::string>(got.end() - intact, got.end()),
            std::vector<std::string>(emitted.end() - intact, emitted.end()));
  // ...before them a run of progress events keeps only its newest...
  for (std::size_t i = 0; i + intact < events.size(); ++i) {
    EXPECT_FALSE(events[i].name == kProgressEvent && events[i + 1].name == kProgressEvent) << "at " << i;
  }
  // ...while every line and the end arrive, in order.
  std::vector<std::string> lines, expected_lines;
  for (const auto& e : got)
    if (e.starts_with("operation://log")) lines.push_back(e);
  for (const auto& e : emitted)
    if (e.starts_with("operation://log")) expected_lines.push_back(e);
  EXPECT_EQ(lines, expected_lines);
  EXPECT_EQ(got.back(), emitted.back());
  EXPECT_LT(got.size(), emitted.size());

  // Both streams were as far behind: the other one misses the same, no more.
  std::vector<std::string> other_got;
  for (auto batch = other->take(0ms); !batch.empty(); batch = other->take(0ms))
    for (const auto& e : names_and_payloads(batch)) other_got.push_back(e);
  EXPECT_EQ(other_got, got);
}

TEST(EventHub, TakeGathersEventsThatFollowTheFirstShortly) {
  EventHub hub;
  auto stream = hub.connect();
  std::thread job([&] {
    hub.emit(kLogEvent, R"({"message":"a"})");
    std::this_thread::sleep_for(20ms);
    hub.emit(kLogEvent, R"({"message":"b"})");
  });
  // Woken by the first event, it waits (up to 400 ms here) for more to come.
  const auto events = stream->take(5s, 400ms);
  job.join();
  EXPECT_EQ(names_and_payloads(events),
            (std::vector<std::string>{"operation://log {\"message\":\"a\"}", "operation://log {\"message\":\"b\"}"}));
}

TEST(EventHub, TakeStopsGatheringOnceEnoughAreQueued) {
  EventHub hub;
  auto stream = hub.connect();
  for (std::size_t i = 0; i < EventStream::kGatherEnough; ++i) hub.emit(kLogEvent, "{}");
  // With enough queued it returns without waiting out the (here endless) gathering.
  EXPECT_EQ(stream->take(0ms, std::chrono::hours(1)).size(), EventStream::kGatherEnough);
}

// Shutting down: a closed stream still gives what was queued before, and
// close_all waits (within its limit) for each stream's reader to let go.
TEST(EventHub, CloseAllKeepsWhatWasQueuedAndWaitsForReaders) {
  EventHub hub;
  auto stream = hub.connect();
  hub.emit(kLogEvent, R"({"message":"a"})");
  // Taken before the reader starts: its 100 ms may begin before this thread runs on.
  const auto before = std::chrono::steady_clock::now();
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    hub.disconnect(stream);
  });
  EXPECT_TRUE(hub.close_all(5s));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
  reader.join();
  EXPECT_TRUE(stream->closed());
  EXPECT_EQ(hub.connected(), 0);
  hub.emit(kLogEvent, R"({"message":"b"})");
  EXPECT_EQ(names_and_payloads(stream->take(0ms)), (std::vector<std::string>{"operation://log {\"message\":\"a\"}"}));
}

TEST(EventHub, CloseAllGivesUpOnAReaderThatNeverLetsGo) {
  EventHub hub;
  auto stream = hub.connect();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(hub.close_all(200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  EXPECT_TRUE(stream->closed());
}

TEST(EventHub, ADisconnectedStreamGetsNothingMore) {
  EventHub hub;
  auto stream = hub.connect();
  hub.disconnect(stream);
  hub.emit(kLogEvent, R"({"message":"a"})");
  EXPECT_TRUE(stream->closed());
  EXPECT_TRUE(stream->take(0ms).empty());
  EXPECT_EQ(hub.connected(), 0);
}

TEST(EventHub, EventsAreNumberedAndASupersedingProgressKeepsItsOwnNumber) {
  FramedHub framed;
  auto slow = framed.hub->connect();
  const std::size_t sent = EventHub::kBehindThreshold + 50;
  for (std::size_t i = 0; i < sent; ++i) framed.progress_in_its_own_frame(progress(static_cast<int>(i)));
  const auto events = slow->take(0ms);
  // The run's older part was superseded; each survivor has its own number.
  ASSERT_EQ(events.size(), EventHub::kBehindThreshold);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].id, sent - EventHub::kBehindThreshold + 1 + i);
    EXPECT_EQ(events[i].payload_json, progress(static_cast<int>(events[i].id - 1)));
  }
}

// A stream that never reads costs the hub no more than its log's bound: past
// it, the stream ends (its page opens it again and catches up from the job's
// state), and one that keeps up is not touched.
TEST(EventHub, AStreamFurtherBehindThanTheLogHoldsIsEnded) {
  EventHub hub;
  auto stuck = hub.connect();
  auto reading = hub.connect();
  const std::string line = R"({"message":")" + std::string(1000, 'x') + R"("})";
  std::size_t got = 0;
  std::uint64_t last_id = 0;
  const std::size_t lines = 2 * EventHub::kLogBytes / line.size();
  for (std::size_t i = 0; i < lines; ++i) {
    hub.emit(kLogEvent, line);
    if (i % 100 != 99) continue;
    for (auto batch = reading->take(0ms); !batch.empty(); batch = reading->take(0ms)) {
      got += batch.size();
      last_id = batch.back().id;
    }
  }
  for (auto batch = reading->take(0ms); !batch.empty(); batch = reading->take(0ms)) {
    got += batch.size();
    last_id = batch.back().id;
  }
  EXPECT_EQ(got, lines);
  EXPECT_EQ(last_id, lines);
  EXPECT_FALSE(reading->closed());

  EXPECT_TRUE(stuck->closed());
  EXPECT_TRUE(stuck->fell_behind());
  EXPECT_TRUE(stuck->drained());
  EXPECT_TRUE(stuck->take(0ms).empty()) << "nothing is kept for it";
  EXPECT_EQ(hub.connected(), 1);
}

// One take hands over a bounded batch, so a reader holds little at a time.
TEST(EventHub, ATakeIsBoundedInBytes) {
  EventHub hub;
  auto stream = hub.connect();
  const std::string line = R"({"message":")" + std::string(10'000, 'x') + R"("})";
  for (int i = 0; i < 20; ++i) hub.emit(kLogEvent, line);
  const auto first = stream->take(0ms);
  EXPECT_GE(first.size(), 1u);
  EXPECT_LE(first.size(), EventStream::kTakeBytes / line.size() + 1);
  std::size_t all = first.size();
  for (auto batch = stream->take(0ms); !batch.empty(); batch = stream->take(0ms)) all += batch.size();
  EXPECT_EQ(all, 20u);
}

std::string message_of(const QueuedEvent& e) { return Json::parse(e.payload_json).at("message").get<std::string>(); }

// Snapshots taken while a real copy runs each fall between two events: they
// hold exactly the job's events numbered up to their last_event_id, and the
// job runs until its finished event and not one event longer.
TEST(EventHub, ARealJobsStateMatchesItsEventsFromItsStartToItsEnd) {
  testing_support::TempDir t;
  for (int i = 0; i < 40; ++i) testing_support::write_text(t / ("src/f" + std::to_string(i) + ".txt"), "datos");
  auto hub = std::make_shared<EventHub>();
  auto stream = hub->connect();
  hub->emit(kLogEvent, R"({"message":"antes"})");  // outside any job, before it

  std::vector<QueuedEvent> events;
  std::vector<OperationState> snapshots;
  {
    AppHandle app = hub->begin_job("copy", "/dest");
    const auto begun = hub->operation_state();
    EXPECT_TRUE(begun.running);
    EXPECT_EQ(begun.first_event_id, 2u);
    EXPECT_TRUE(begun.log.empty());
    EXPECT_TRUE(begun.progress.is_null());

    std::thread job([app, &t] { run_operation(app, OperationRequest{"copy", {t / "src"}, t / "dest"}); });
    const auto limit = std::chrono::steady_clock::now() + 20s;
    const auto ended = [&] {
      return std::ranges::any_of(events, [](const QueuedEvent& e) { return e.name == kFinishedEvent; });
    };
    while (!ended() && std::chrono::steady_clock::now() < limit) {
      snapshots.push_back(hub->operation_state());
      for (auto& e : stream->take(0ms)) events.push_back(std::move(e));
    }
    job.join();
    // Its end is its finished event, while its handle is still held.
    snapshots.push_back(hub->operation_state());
  }
  snapshots.push_back(hub->operation_state());
  ASSERT_EQ(events.back().name, kFinishedEvent);
  ASSERT_LT(events.size(), EventHub::kBehindThreshold) << "a stream that keeps up misses nothing";
  const std::uint64_t finished_id = events.back().id;

  for (const auto& snap : snapshots) {
    std::vector<std::string> log;
    Json progress;
    for (const auto& e : events) {
      if (e.id < snap.first_event_id || e.id > snap.last_event_id) continue;
      if (e.name == kLogEvent) log.push_back(message_of(e));
      if (e.name == kProgressEvent) progress = Json::parse(e.payload_json);
    }
    EXPECT_EQ(snap.first_event_id, 2u);
    EXPECT_EQ(snap.running, snap.last_event_id < finished_id) << "at event " << snap.last_event_id;
    EXPECT_EQ(snap.log, log) << "at event " << snap.last_event_id;
    EXPECT_EQ(snap.progress, progress) << "at event " << snap.last_event_id;
  }
  const auto& last = snapshots.back();
  EXPECT_EQ(last.last_event_id, finished_id);
  EXPECT_EQ(last.log.size(), 40u + 3u);
  EXPECT_EQ(last.log.back(), "Operacion completada. Exitos: 1, Errores: 0.");
  EXPECT_EQ(last.progress.at("text"), "Completado");

  // A job whose handle is gone before it sent its end does not run on.
  hub->begin_job("copy", "/dest");
  EXPECT_FALSE(hub->operation_state().running);
}

// A job's events as a script: "P1" a progress, "L1" a line, "F" its end,
// "+10" the clock moves 10 ms, "|" the stream is read. What each read
// gives, the reads apart by " | ".
struct FrameCase {
  const char* script;
  const char* delivered;
};

class ProgressFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(ProgressFrames, AtMostOneProgressPerFrameTheNewestAndEveryLineInOrder) {
  FramedHub framed;
  framed.clock->advance(1h);  // long after any earlier progress
  EventHub& hub = *framed.hub;
  auto stream = hub.connect();
  std::vector<std::string> reads;
  std::uint64_t next_id = 1;
  std::istringstream script(GetParam().script);
  for (std::string step; script >> step;) {
    if (step == "|") {
      std::string read;
      for (const auto& e : stream->take(0ms)) {
        EXPECT_EQ(e.id, next_id++) << "numbers are contiguous";
        read += (read.empty() ? "" : " ") + Json::parse(e.payload_json).at("label").get<std::string>();
      }
      reads.push_back(read);
    } else if (step.starts_with("+")) {
      framed.clock->advance(std::chrono::milliseconds(std::stoi(step.substr(1))));
    } else {
      const std::string payload = R"({"label":")" + step + R"("})";
      hub.emit(step[0] == 'P' ? kProgressEvent : step[0] == 'L' ? kLogEvent : kFinishedEvent, payload);
    }
  }
  std::string delivered;
  for (std::size_t i = 0; i < reads.size(); ++i) delivered += (i ? " | " : "") + reads[i];
  EXPECT_EQ(delivered, GetParam().delivered);
  EXPECT_EQ(hub.operation_state().last_event_id, next_id - 1) << "the record holds what was numbered, no more";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressFrames,
    testing::Values(
        // The first progress after a quiet frame and the lines after it go at once; within the
        // frame the newest progress waits for its end, and the lines sent with it wait too.
        FrameCase{"P1 L1 | +5 P2 L2 +5 P3 | +19 | +1 |", "P1 L1 |  |  | L2 P3"},
        FrameCase{"P1 L1 P2 L2 P3 +30 |", "P1 L1 L2 P3"},
        // The end takes what is held along, at once.
        FrameCase{"P1 +10 P2 F |", "P1 P2 F"},
        FrameCase{"P1 +10 P2 L1 P3 L2 F |", "P1 L1 P3 L2 F"},
        // A progress a frame after the last goes at once.
        FrameCase{"P1 | +30 P2 |", "P1 | P2"},
        // Held events go with the first event sent once their frame is due; a progress sent then
        // starts a new frame.
        FrameCase{"P1 +10 P2 L1 +25 L2 | P3 | +29 | +1 |", "P1 P2 L1 L2 |  |  | P3"},
        FrameCase{"P1 +10 P2 +10 P3 +10 P4 +29 | +1 |", "P1 P3 | P4"},
        // Lines alone are never held.
        FrameCase{"L1 L2 | L3 |", "L1 L2 | L3"}));

// A reader waiting for its keep-alive is woken when a frame's events are
// held, waits until the frame is due, and then sends and takes them.
TEST(EventHub, AWaitingReaderTakesTheHeldEventsWhenTheirFrameIsDue) {
  FramedHub framed;
  EventHub& hub = *framed.hub;
  auto stream = hub.connect();
  framed.progress_in_its_own_frame(R"({"percent":1})");
  const auto first_at = framed.clock->now();
  ASSERT_EQ(stream->take(0ms).size(), 1u);

  std::vector<QueuedEvent> got;
  std::thread reader([&] { got = stream->take(1h); });
  while (!framed.clock->waiting_until()) std::this_thread::yield();  // the reader waits for its keep-alive
  framed.clock->advance(10ms);
  hub.emit(kProgressEvent, R"({"percent":2})");
  hub.emit(kLogEvent, R"({"message":"a"})");
  hub.emit(kProgressEvent, R"({"percent":3})");
  // It now waits for the frame's end, not its keep-alive.
  while (framed.clock->waiting_until() != first_at + EventHub::kProgressFrame) std::this_thread::yield();
  EXPECT_EQ(hub.operation_state().last_event_id, 1u) << "nothing is numbered before the frame's end";
  framed.clock->advance(20ms);
  reader.join();
  EXPECT_EQ(names_and_payloads(got),
            (std::vector<std::string>{"operation://log {\"message\":\"a\"}", "operation://progress {\"percent\":3}"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 2u);
  EXPECT_EQ(got[1].id, 3u);
}

// A reader is woken when a frame's hold begins, to wait for its end; a newer
// progress that replaces the one held changes nothing it waits for and wakes
// nobody: a job of small files sends two a file, and each wake-up cost the
// job a switch to the reader and back.
TEST(EventHub, AProgressReplacingTheHeldOneDoesNotWakeTheReader) {
  FramedHub framed;
  EventHub& hub = *framed.hub;
  auto stream = hub.connect();
  framed.progress_in_its_own_frame(progress(1));
  const auto first_at = framed.clock->now();
  ASSERT_EQ(stream->take(0ms).size(), 1u);
  framed.clock->advance(10ms);

  std::vector<QueuedEvent> got;
  std::thread reader([&] { got = stream->take(1h); });
  while (!framed.clock->waiting_until()) std::this_thread::yield();  // its keep-alive
  hub.emit(kProgressEvent, progress(2));
  while (framed.clock->waiting_until() != first_at + EventHub::kProgressFrame) std::this_thread::yield();
  ASSERT_EQ(framed.clock->waits_begun(), 2u);
  for (int n = 3; n <= 6; ++n) {
    hub.emit(kProgressEvent, progress(n));
    // A reader woken by it would wait again at once: give it the chance
    // before the frame ends (a correct hub passes however this goes).
    for (int turn = 0; turn < 1000 && framed.clock->waits_begun() == 2; ++turn) std::this_thread::yield();
  }
  framed.clock->advance(20ms);
  reader.join();
  EXPECT_EQ(names_and_payloads(got), (std::vector<std::string>{"operation://progress " + progress(6)}));
  EXPECT_EQ(framed.clock->waits_begun(), 2u) << "the replacing progress events woke the reader";
}

// A page that asks while the job is quiet sees the newest progress once its
// frame is due, whether or not a stream is connected; and a job whose handle
// goes, or a server that closes its streams, still sends what was held.
TEST(EventHub, HeldEventsReachTheStateAndTheStreamsWhenDueOrAtAnEnd) {
  {
    FramedHub framed;
    AppHandle app = framed.hub->begin_job("copy", "/dest");
    emit_progress(app, 1, 4, "a", 0);
    framed.clock->advance(10ms);
    emit_progress(app, 2, 4, "b", 0);
    auto state = framed.hub->operation_state();
    EXPECT_EQ(state.progress.at("text"), "a");
    EXPECT_EQ(state.last_event_id, 1u);
    framed.clock->advance(20ms);
    state = framed.hub->operation_state();
    EXPECT_EQ(state.progress.at("text"), "b");
    EXPECT_EQ(state.last_event_id, 2u);
    EXPECT_TRUE(state.running);
  }
  {
    FramedHub framed;
    auto stream = framed.hub->connect();
    {
      AppHandle app = framed.hub->begin_job("copy", "/dest");
      emit_progress(app, 1, 4, "a", 0);
      emit_progress(app, 2, 4, "b", 0);
      emit_log(app, "Procesado: b", LogKind::item);
    }  // gone without its end
    const auto state = framed.hub->operation_state();
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.progress.at("text"), "b");
    EXPECT_EQ(state.log, (std::vector<std::string>{"Procesado: b"}));
    EXPECT_EQ(stream->take(0ms).size(), 3u);
  }
  {
    FramedHub framed;
    auto stream = framed.hub->connect();
    framed.hub->emit(kProgressEvent, progress(1));
    framed.hub->emit(kProgressEvent, progress(2));
    framed.hub->emit(kLogEvent, R"({"message":"a"})");
    framed.hub->close_all();
    EXPECT_EQ(names_and_payloads(stream->take(0ms)),
              (std::vector<std::string>{"operation://progress {\"percent\":1}", "operation://progress {\"percent\":2}",
                                        "operation://log {\"message\":\"a\"}"}));
  }
}

// Lines sent faster than a frame can hold are not kept until its end: a
// stream that keeps up reads them all, in order, each progress before the
// lines sent after it, and is never ended for a batch it could not read.
TEST(EventHub, LinesFasterThanAFrameHoldsGoOutEarlyWithTheProgressBeforeThem) {
  FramedHub framed;
  EventHub& hub = *framed.hub;
  auto stream = hub.connect();
  const std::string padding(1000, 'x');
  const std::size_t lines = 2 * EventHub::kLogBytes / padding.size();
  std::vector<std::string> sent, got;
  const auto read = [&] {
    for (auto batch = stream->take(0ms); !batch.empty(); batch = stream->take(0ms))
      for (const auto& e : batch) got.push_back(Json::parse(e.payload_json).at("label").get<std::string>());
  };
  for (std::size_t i = 0; i < lines; ++i) {  // the clock never moves: all of it in one frame
    if (i % 1000 == 0) {
      sent.push_back("P" + std::to_string(i));
      hub.emit(kProgressEvent, R"({"label":")" + sent.back() + R"("})");
    }
    sent.push_back("L" + std::to_string(i));
    hub.emit(kLogEvent, R"({"label":")" + sent.back() + R"(","x":")" + padding + R"("})");
    if (i % 100 == 99) read();
  }
  hub.emit(kFinishedEvent, R"({"label":"F"})");
  sent.push_back("F");
  read();
  EXPECT_FALSE(stream->closed());
  std::vector<std::string> got_lines, sent_lines;
  std::ranges::copy_if(got, std::back_inserter(got_lines), [](const std::string& e) { return e[0] == 'L'; });
  std::ranges::copy_if(sent, std::back_inserter(sent_lines), [](const std::string& e) { return e[0] == 'L'; });
  EXPECT_EQ(got_lines, sent_lines);
  std::size_t matched = 0;
  for (const auto& e : sent)
    if (matched < got.size() && got[matched] == e) ++matched;
  EXPECT_EQ(matched, got.size()) << "delivered in the order sent";
  EXPECT_EQ(got.back(), "F");
  EXPECT_EQ(got[got.size() - 2], "L" + std::to_string(lines - 1));
  // Progress went out early only as often as the held lines filled a batch.
  const auto progress_got = std::ranges::count_if(got, [](const std::string& e) { return e[0] == 'P'; });
  EXPECT_LE(static_cast<std::size_t>(progress_got), lines * (padding.size() + 20) / EventHub::kUnsentBytes + 2);
  EXPECT_GE(progress_got, 2);
}

}  // namespace
}  // namespace ondaria
