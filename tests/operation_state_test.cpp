// The running (or last) job's state as kept from its events: bounded, the
// newest progress, and running from the job's start to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/operation_state.hpp"

namespace ondaria {
namespace {

std::string log_payload(const std::string& message) { return to_compact_text(to_json(LogPayload{message})); }
std::string progress_payload(std::uint64_t done) {
  return to_compact_text(to_json(ProgressPayload{static_cast<double>(done), "Copiando a.bin", done, 100}));
}

// Sends events to a record the way the hub does: numbered from 1.
struct Feed {
  OperationRecord record;
  std::uint64_t last = 0;
  void log(std::uint64_t job, const std::string& message) { record.note(job, ++last, kLogEvent, log_payload(message)); }
  void progress(std::uint64_t job, std::uint64_t done) {
    record.note(job, ++last, kProgressEvent, progress_payload(done));
  }
  void finished(std::uint64_t job) { record.note(job, ++last, kFinishedEvent, R"({"success":true})"); }
  void begun(std::uint64_t job) { record.job_begun(job, last + 1); }
  OperationState state() const { return record.state(last); }
};

TEST(OperationRecord, KeepsTheNewestTenThousandLinesInOrder) {
  Feed feed;
  feed.begun(1);
  const std::size_t sent = kOperationLogLines + 1234;
  for (std::size_t i = 0; i < sent; ++i) {
    feed.log(1, "Procesado: /datos/" + std::to_string(i));
    if (i % 3 == 0) feed.progress(1, i);  // progress events are not lines
  }
  const auto state = feed.state();
  ASSERT_EQ(state.log.size(), kOperationLogLines);
  for (std::size_t i = 0; i < kOperationLogLines; ++i)
    ASSERT_EQ(state.log[i], "Procesado: /datos/" + std::to_string(sent - kOperationLogLines + i)) << i;
  // Exactly at the bound nothing is dropped yet.
  Feed full;
  full.begun(1);
  for (std::size_t i = 0; i < kOperationLogLines; ++i) full.log(1, std::to_string(i));
  EXPECT_EQ(full.state().log.front(), "0");
  EXPECT_EQ(full.state().log.back(), std::to_string(kOperationLogLines - 1));
}

TEST(OperationRecord, HoldsTheLastProgressPayloadAsSent) {
  Feed feed;
  EXPECT_TRUE(feed.state().progress.is_null());
  feed.begun(1);
  feed.progress(1, 10);
  feed.log(1, "Procesado: /a");
  feed.progress(1, 42);
  feed.log(1, "Procesado: /b");
  EXPECT_EQ(to_compact_text(feed.state().progress), progress_payload(42));
  // A new job starts with none.
  feed.finished(1);
  feed.record.job_ended();
  feed.begun(2);
  EXPECT_TRUE(feed.state().progress.is_null());
}

struct RunningCase {
  const char* what;
  // b<job>: begun, e: one job ended, l<job>: a log line from the job (0: outside any job)
  std::vector<std::string> steps;
  bool running;
  std::vector<std::string> log;
  std::uint64_t first_event_id;
};

TEST(OperationRecord, RunsFromTheJobsStartToItsEnd) {
  const std::vector<RunningCase> cases = {
      {"nothing yet", {}, false, {}, 0},
      {"begun, nothing sent", {"b1"}, true, {}, 1},
      {"sending", {"b1", "l1", "l1"}, true, {"1:1", "1:2"}, 1},
      {"ended: the last job stays", {"b1", "l1", "e"}, false, {"1:1"}, 1},
      {"the next job starts over when begun", {"b1", "l1", "e", "l0", "b2"}, true, {}, 3},
      {"the next job's lines alone", {"b1", "l1", "e", "b2", "l2"}, true, {"2:2"}, 2},
      {"a job waiting for its turn keeps the first one shown", {"b1", "l1", "b2", "l1"}, true, {"1:1", "1:2"}, 1},
      {"until it sends", {"b1", "l1", "b2", "e", "l2"}, true, {"2:2"}, 2},
      {"both ended", {"b1", "l1", "b2", "e", "l2", "e"}, false, {"2:2"}, 2},
      {"lines outside a job join the job in hand", {"b1", "l1", "l0"}, true, {"1:1", "0:2"}, 1},
      {"and the last one", {"b1", "e", "l0"}, false, {"0:1"}, 1},
  };
  for (const auto& c : cases) {
    Feed feed;
    for (const auto& step : c.steps) {
      const std::uint64_t job = step.size() > 1 ? std::stoull(step.substr(1)) : 0;
      if (step[0] == 'b') feed.begun(job);
      if (step[0] == 'e') feed.record.job_ended();
      if (step[0] == 'l') feed.log(job, std::to_string(job) + ":" + std::to_string(feed.last + 1));
    }
    const auto state = feed.state();
    EXPECT_EQ(state.running, c.running) << c.what;
    EXPECT_EQ(state.log, c.log) << c.what;
    EXPECT_EQ(state.first_event_id, c.first_event_id) << c.what;
    EXPECT_EQ(state.last_event_id, feed.last) << c.what;
  }
}

TEST(OperationRecord, AnswersItsMembersInOrder) {
  Feed feed;
  EXPECT_EQ(to_compact_text(to_json(feed.state())),
            R"({"running":false,"progress":null,"log":[],"first_event_id":0,"last_event_id":0})");
  feed.begun(1);
  feed.log(1, "Calculando tamano total...");
  feed.progress(1, 0);
  EXPECT_EQ(to_compact_text(to_json(feed.state())),
            R"({"running":true,"progress":{"percent":0.0,"text":"Copiando a.bin","processed_bytes":0,)"
            R"("total_bytes":100},"log":["Calculando tamano total..."],"first_event_id":1,"last_event_id":2})");
}

}  // namespace
}  // namespace ondaria
