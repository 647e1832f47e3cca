// The running (or last) job's state as kept from its events: bounded, the
// newest progress, and running from the job's start to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/operation_state.hpp"

namespace ondaria {
namespace {

std::string log_payload(const std::string& message, LogKind kind = LogKind::info) {
  return to_compact_text(to_json(LogPayload{message, kind}));
}
std::string progress_payload(std::uint64_t done, std::uint64_t files_done = 0) {
  return to_compact_text(to_json(ProgressPayload{static_cast<double>(done), "Copiando a.bin", done, 100, files_done}));
}

// Sends events to a record the way the hub does: numbered from 1.
// Time stands still, so the elapsed time is known.
struct Feed {
  OperationRecord record;
  std::uint64_t last = 0;
  const OperationRecord::Clock::time_point at{};
  void log(std::uint64_t job, const std::string& message, LogKind kind = LogKind::info) {
    record.note(job, ++last, kLogEvent, log_payload(message, kind), kind, at);
  }
  void progress(std::uint64_t job, std::uint64_t done) {
    record.note(job, ++last, kProgressEvent, progress_payload(done), {}, at);
  }
  void finished(std::uint64_t job) { record.note(job, ++last, kFinishedEvent, R"({"success":true})", {}, at); }
  void begun(std::uint64_t job) { record.job_begun(job, last + 1, "op" + std::to_string(job), "/dest" + std::to_string(job), at); }
  OperationState state() const { return record.state(last, at); }
};

// Sends more lines than the record keeps, mixed with progress events, and expects the oldest lines
// to go first and the progress events to take no room in the log.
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
  // The surplus is 1234 lines, so the oldest one kept is "Procesado: /datos/1234" at index 0. The
  // assertion stops at the first mismatch, where an expectation could report thousands.
  for (std::size_t i = 0; i < kOperationLogLines; ++i)
    ASSERT_EQ(state.log[i], "Procesado: /datos/" + std::to_string(sent - kOperationLogLines + i)) << i;
  // Exactly at the bound nothing is dropped yet.
  Feed full;
  full.begun(1);
  for (std::size_t i = 0; i < kOperationLogLines; ++i) full.log(1, std::to_string(i));
  EXPECT_EQ(full.state().log.front(), "0");
  EXPECT_EQ(full.state().log.back(), std::to_string(kOperationLogLines - 1));
}

// Progress is null until a job sends some, then each payload replaces the one before, and log
// lines in between leave it alone.
TEST(OperationRecord, HoldsTheLastProgressPayloadAsSent) {
  Feed feed;
  EXPECT_TRUE(feed.state().progress.is_null());
  feed.begun(1);
  feed.progress(1, 10);
  feed.log(1, "Procesado: /a");
  feed.progress(1, 42);
  feed.log(1, "Procesado: /b");
  // Compared as compact text, so the stored payload must keep its members and their order, not
  // just the byte count.
  EXPECT_EQ(to_compact_text(feed.state().progress), progress_payload(42));
  // A new job starts with none.
  feed.finished(1);
  // The finished event is only one more event; this call is what ends the job. Without it job 2
  // would wait for its turn and job 1 would still be the one shown.
  feed.record.job_ended(feed.at);
  feed.begun(2);
  EXPECT_TRUE(feed.state().progress.is_null());
}

// One row of the table below: the steps to play and the state expected after the last of them.
struct RunningCase {
  const char* what;
  // b<job>: begun, e: one job ended, l<job>: a log line from the job (0: outside any job)
  std::vector<std::string> steps;
  bool running;
  std::vector<std::string> log;
  // Counts events of all jobs. With steps b1, l1, e, l0, b2 two events precede the second job, so
  // its first id is 3.
  std::uint64_t first_event_id;
  std::string operation;
};

// Plays each script on a fresh feed and checks the state once at its end. The rows cover one job,
// jobs in sequence, a job begun while another runs, and lines sent outside any job.
TEST(OperationRecord, RunsFromTheJobsStartToItsEnd) {
  const std::vector<RunningCase> cases = {
      {"nothing yet", {}, false, {}, 0, ""},
      {"begun, nothing sent", {"b1"}, true, {}, 1, "op1"},
      {"sending", {"b1", "l1", "l1"}, true, {"1:1", "1:2"}, 1, "op1"},
      {"ended: the last job stays", {"b1", "l1", "e"}, false, {"1:1"}, 1, "op1"},
      {"the next job starts over when begun", {"b1", "l1", "e", "l0", "b2"}, true, {}, 3, "op2"},
      {"the next job's lines alone", {"b1", "l1", "e", "b2", "l2"}, true, {"2:2"}, 2, "op2"},
      {"a job waiting for its turn keeps the first one shown", {"b1", "l1", "b2", "l1"}, true, {"1:1", "1:2"}, 1,
       "op1"},
      {"until it sends", {"b1", "l1", "b2", "e", "l2"}, true, {"2:2"}, 2, "op2"},
      {"both ended", {"b1", "l1", "b2", "e", "l2", "e"}, false, {"2:2"}, 2, "op2"},
      {"lines outside a job join the job in hand", {"b1", "l1", "l0"}, true, {"1:1", "0:2"}, 1, "op1"},
      {"and the last one", {"b1", "e", "l0"}, false, {"0:1"}, 1, "op1"},
  };
  for (const auto& c : cases) {
    Feed feed;
    for (const auto& step : c.steps) {
      // A bare "e" carries no number, so its job is 0 and goes unused.
      const std::uint64_t job = step.size() > 1 ? std::stoull(step.substr(1)) : 0;
      if (step[0] == 'b') feed.begun(job);
      if (step[0] == 'e') feed.record.job_ended(feed.at);
      // The text names the job and the event number. It is built before log() advances the
      // counter, hence the + 1: the second line of job 1 reads "1:2".
      if (step[0] == 'l') feed.log(job, std::to_string(job) + ":" + std::to_string(feed.last + 1));
    }
    const auto state = feed.state();
    EXPECT_EQ(state.running, c.running) << c.what;
    EXPECT_EQ(state.log, c.log) << c.what;
    EXPECT_EQ(state.first_event_id, c.first_event_id) << c.what;
    EXPECT_EQ(state.last_event_id, feed.last) << c.what;
    EXPECT_EQ(state.operation, c.operation) << c.what;
  }
}

TEST(OperationRecord, TellsHowLongTheJobHasRunAndHowManyFilesItReportedDone) {
  using namespace std::chrono_literals;
  const OperationRecord::Clock::time_point t0{};
  OperationRecord record;
  std::uint64_t id = 0;
  const auto line = [&](std::uint64_t job, const std::string& text, auto at, LogKind kind = LogKind::info) {
    record.note(job, ++id, kLogEvent, log_payload(text, kind), kind, t0 + at);
  };
  EXPECT_EQ(record.state(0, t0 + 5s).elapsed_ms, 0u) << "no job yet";
  EXPECT_EQ(record.state(0, t0 + 5s).destination, "") << "no job yet";

  record.job_begun(1, id + 1, "move", "/a", t0 + 1s);
  line(1, "Calculando tamano total...", 1s);
  // More files than the log keeps: the count is of all of them.
  for (std::size_t i = 0; i < kOperationLogLines + 5; ++i)
    line(1, "Procesado: /a/" + std::to_string(i), 2s, LogKind::item);
  line(1, "Error procesando b: Permission denied", 2s, LogKind::error);
  // The kind counts, not the words: a line that only reads like a file is not one.
  line(1, "Procesado: /parece/un/archivo", 2s, LogKind::info);
  // A job begun while this one runs waits: its time starts at its first event.
  record.job_begun(2, id + 1, "extract", "/b", t0 + 3s);
  auto during = record.state(id, t0 + 4500ms);
  EXPECT_EQ(during.operation, "move");
  EXPECT_EQ(during.destination, "/a") << "the running job's, not the waiting one's";
  EXPECT_EQ(during.elapsed_ms, 3500u);
  EXPECT_EQ(during.files_done, kOperationLogLines + 5);

  record.note(1, ++id, kFinishedEvent, R"({"success":true})", {}, t0 + 5s);
  record.job_ended(t0 + 5s);
  line(2, "Calculando tamano total...", 7s);
  auto second = record.state(id, t0 + 8s);
  EXPECT_EQ(second.operation, "extract");
  EXPECT_EQ(second.destination, "/b");
  EXPECT_EQ(second.elapsed_ms, 1000u);
  EXPECT_EQ(second.files_done, 0u);
  // A job that logs no line per file (extraction) is counted by its progress.
  record.note(2, ++id, kProgressEvent, progress_payload(40, 3), {}, t0 + 7s);
  EXPECT_EQ(record.state(id, t0 + 8s).files_done, 3u);

  record.job_ended(t0 + 9s);
  auto after = record.state(id, t0 + 60s);
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.elapsed_ms, 2000u) << "its time stops at its end";
}

TEST(OperationRecord, AnswersItsMembersInOrder) {
  Feed feed;
  EXPECT_EQ(to_compact_text(to_json(feed.state())),
            R"({"running":false,"progress":null,"log":[],"first_event_id":0,"last_event_id":0,)"
            R"("operation":"","elapsed_ms":0,"files_done":0,"log_event_ids":[],"log_counts":{},"finished":null,)"
            R"("finished_event_id":0,"paused":false,"destination":""})");
  feed.begun(1);
  feed.log(1, "Calculando tamano total...");
  feed.progress(1, 0);
  EXPECT_EQ(to_compact_text(to_json(feed.state())),
            R"({"running":true,"progress":{"percent":0.0,"text":"Copiando a.bin","processed_bytes":0,)"
            R"("total_bytes":100,"files_done":0,"total_files":0,"kept_bytes":0,"kept_files":0},"log":["Calculando tamano total..."],"first_event_id":1,"last_event_id":2,)"
            R"("operation":"op1","elapsed_ms":0,"files_done":0,"log_event_ids":[1],"log_counts":{"info":1},)"
            R"("finished":null,"finished_event_id":0,"paused":false,"destination":"/dest1"})");
}

// What a page whose stream missed events needs: which lines it has not
// shown, the whole job's lines per kind, and the end it may have missed.
TEST(OperationRecord, NumbersItsLinesCountsThemByKindAndKeepsTheEnd) {
  Feed feed;
  feed.begun(1);
  feed.log(1, "Calculando tamano total...");
  feed.progress(1, 0);
  // Counted by the kind the sender tells, never by what the text says.
  feed.record.note(1, ++feed.last, kLogEvent, R"({"message":"x","kind":"item","more":1})", {}, feed.at);
  const std::size_t items = kOperationLogLines + 7;
  for (std::size_t i = 0; i < items; ++i) feed.log(1, "Procesado: /a/" + std::to_string(i), LogKind::item);
  // Words that look like a kind member count for nothing: the quote is escaped.
  feed.log(1, R"(Omitido (ya existe): x,"kind":"link"})", LogKind::skipped);
  feed.log(1, "Operacion completada. Exitos: 1, Errores: 0.", LogKind::summary);
  const auto running = feed.state();
  EXPECT_TRUE(running.finished.is_null());
  EXPECT_EQ(running.finished_event_id, 0u);
  EXPECT_EQ(to_compact_text(running.log_counts), R"({"info":1,"item":10007,"skipped":1,"summary":1})");
  ASSERT_EQ(running.log_event_ids.size(), running.log.size());
  // The newest lines, each with its number: the last two follow the items.
  EXPECT_EQ(running.log_event_ids.back(), feed.last);
  EXPECT_EQ(running.log_event_ids[running.log.size() - 2], feed.last - 1);
  EXPECT_EQ(running.log[running.log.size() - 3], "Procesado: /a/" + std::to_string(items - 1));
  EXPECT_EQ(running.log_event_ids[running.log.size() - 3], feed.last - 2);

  feed.record.note(1, ++feed.last, kFinishedEvent, R"({"success":false,"files":3,"bytes":9})", {}, feed.at);
  const auto ended = feed.state();
  EXPECT_EQ(to_compact_text(ended.finished), R"({"success":false,"files":3,"bytes":9})");
  EXPECT_EQ(ended.finished_event_id, feed.last);
  // The next job starts from nothing.
  feed.record.job_ended(feed.at);
  feed.begun(2);
  feed.log(2, "Calculando tamano total...");
  const auto next = feed.state();
  EXPECT_TRUE(next.finished.is_null());
  EXPECT_EQ(to_compact_text(next.log_counts), R"({"info":1})");
  EXPECT_EQ(next.log_event_ids, std::vector<std::uint64_t>{feed.last});
}

}  // namespace
}  // namespace ondaria
