/*
 * Stores the events a job sends and gives tests simpler views of them. Events are appended under a
 * mutex, so a job may send from its own thread while a test reads. The views work on a copy and
 * parse its JSON payloads, so a malformed payload or a missing field throws in the test that reads
 * it, not in the job.
 */
#include "support/recording_sink.hpp"

#include <nlohmann/json.hpp>

namespace ondaria::testing_support {

void RecordingSink::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(payload_json)});
}

std::vector<RecordedEvent> RecordingSink::events() const {
  // The copy is made under the lock and parsed after its release, so reading does not hold up a
  // sender.
  std::lock_guard lock(mutex_);
  return events_;
}

namespace {
template <class F>
auto collect(const std::vector<RecordedEvent>& events, std::string_view name, F f) {
  // decltype does not run the call, so passing a null JSON value only names the element type.
  std::vector<decltype(f(nlohmann::json{}))> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(f(nlohmann::json::parse(e.payload)));
  return out;
}
}  // namespace

std::vector<std::string> RecordingSink::logs() const {
  return collect(events(), kLogEvent, [](const nlohmann::json& j) { return j.at("message").get<std::string>(); });
}

std::vector<std::string> RecordingSink::progress_texts() const {
  return collect(events(), kProgressEvent, [](const nlohmann::json& j) { return j.at("text").get<std::string>(); });
}

std::vector<double> RecordingSink::progress_percents() const {
  return collect(events(), kProgressEvent, [](const nlohmann::json& j) { return j.at("percent").get<double>(); });
}

std::vector<bool> RecordingSink::finished() const {
  return collect(events(), kFinishedEvent, [](const nlohmann::json& j) { return j.at("success").get<bool>(); });
}

std::vector<std::string> RecordingSink::transcript() const {
  std::vector<std::string> out;
  for (const auto& e : events()) {
    // Parsed before the name is checked, so even an event of another kind must carry valid JSON.
    const auto j = nlohmann::json::parse(e.payload);
    if (e.name == kLogEvent) out.push_back("log: " + j.at("message").get<std::string>());
    else if (e.name == kProgressEvent) out.push_back("progress: " + j.at("text").get<std::string>());
    else if (e.name == kFinishedEvent) out.push_back(std::string("finished: ") + (j.at("success").get<bool>() ? "true" : "false"));
    else out.push_back(e.name + ": " + e.payload);
  }
  return out;
}

}  // namespace ondaria::testing_support
