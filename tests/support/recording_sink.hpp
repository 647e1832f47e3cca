#pragma once
// An EventSink that keeps every event a job sends, in order, for tests.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/events.hpp"

namespace ondaria::testing_support {

struct RecordedEvent {
  std::string name;     // "operation://log", ...
  std::string payload;  // the JSON text as sent
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  std::vector<RecordedEvent> events() const;

  // Convenience views, in the order sent.
  std::vector<std::string> logs() const;            // each log message
  std::vector<std::string> progress_texts() const;  // each progress text
  std::vector<double> progress_percents() const;
  std::vector<bool> finished() const;  // every finished flag (a sound job sends one)
  // One line per event: "log: text", "progress: text", "finished: true".
  std::vector<std::string> transcript() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// A sink plus the handle that sends to it.
struct RecordingApp {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  AppHandle handle{sink};
};

}  // namespace ondaria::testing_support
