// One log, each stream its place in it: a page that falls far behind loses
// only progress events that a newer one supersedes, never a log line or the
// end of a job; one that falls further behind than the log holds is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_hub.hpp"
#include "ops/run_operation.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;

std::string progress(int n) { return R"({"percent":)" + std::to_string(n) + "}"; }

std::vector<std::string> names_and_payloads(const std::vector<QueuedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name + " " + e.payload_json);
  return out;
}

TEST(EventHub, AStreamThatKeepsUpGetsEveryEventInOrder) {
  EventHub hub;
  auto stream = hub.connect();
  hub.emit(kProgressEvent, progress(1));
  hub.emit(kProgressEvent, progress(2));
  hub.emit(kLogEvent, R"({"message":"a"})");
  EXPECT_EQ(names_and_payloads(stream->take(0ms)),
            (std::vector<std::string>{"operation://progress {\"percent\":1}", "operation://progress {\"percent\":2}",
                                      "operation://log {\"message\":\"a\"}"}));
}

TEST(EventHub, FarBehindOnlySupersededProgressIsDropped) {
  EventHub hub;
  auto slow = hub.connect();
  auto other = hub.connect();
  std::vector<std::string> emitted;
  auto emit = [&](std::string_view name, std::string payload) {
    emitted.push_back(std::string(name) + " " + payload);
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
  EventHub hub;
  auto slow = hub.connect();
  const std::size_t sent = EventHub::kBehindThreshold + 50;
  for (std::size_t i = 0; i < sent; ++i) hub.emit(kProgressEvent, progress(static_cast<int>(i)));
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
    AppHandle app = hub->begin_job("copy");
    const auto begun = hub->operation_state();
    EXPECT_TRUE(begun.running);
    EXPECT_EQ(begun.first_event_id, 2u);
    EXPECT_TRUE(begun.log.empty());
    EXPECT_TRUE(begun.progress.is_null());

    std::thread job(run_operation, app, OperationRequest{"copy", {t / "src"}, t / "dest"});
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
  hub->begin_job("copy");
  EXPECT_FALSE(hub->operation_state().running);
}

}  // namespace
}  // namespace ondaria
