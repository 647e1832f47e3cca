/*
 * Answers dialog requests from a queue instead of a screen. open, ask, choose and save each build
 * a JSON record of the request and hand it to answer_call, which logs it and pops the next answer;
 * each then converts that answer to its own return type. message only logs and uses up no answer.
 * One mutex guards the log, the queue and the release counter, so concurrent callers take answers
 * in the order they get the lock.
 */
#include "bridge/scripted_dialogs.hpp"

namespace ondaria {

Json ScriptedDialogs::answer_call(Json call) {
  std::unique_lock lock(mutex_);
  calls_.push_back(std::move(call));
  if (answers_.empty()) return Json(nullptr);  // an empty queue answers as a cancel would
  Json answer = std::move(answers_.front());
  answers_.pop_front();
  if (answer.is_object() && answer.contains("hold") && answer["hold"] == true) {
    // Only a release after this point ends the wait: with releases_ at 2, it lasts until the count
    // moves to 3, and a spurious wakeup changes nothing. Waiting gives up the mutex, so other
    // dialogs, enqueue and release_held can run meanwhile.
    const auto seen = releases_;
    released_.wait(lock, [&] { return releases_ != seen; });
    return answer.contains("then") ? answer["then"] : Json(nullptr);
  }
  return answer;
}

void ScriptedDialogs::release_held() {
  std::lock_guard lock(mutex_);
  // One increment frees every dialog held now; with none held it is not saved up for a later one.
  ++releases_;
  released_.notify_all();
}

std::expected<Json, std::string> ScriptedDialogs::open(const OpenDialogOptions& options) {
  Json call = Json::object();
  call["kind"] = "open";
  call["options"] = Json{{"directory", options.directory}, {"multiple", options.multiple}, {"title", options.title}};
  Json answer = answer_call(std::move(call));
  // A scripted failure: {"error": "text"}.
  if (answer.is_object() && answer.contains("error")) {
    const Json& error = answer["error"];
    // A non-string error is passed on as its JSON text, so {"error": 5} gives "5".
    return std::unexpected(error.is_string() ? error.get<std::string>() : error.dump());
  }
  return answer;
}

std::expected<void, std::string> ScriptedDialogs::message(const std::string& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back(Json{{"kind", "message"}, {"message", text}});
  return {};
}

std::expected<bool, std::string> ScriptedDialogs::ask(const std::string& text) {
  Json answer = answer_call(Json{{"kind", "ask"}, {"message", text}});
  // Null from an empty queue, or anything else that is not a boolean, counts as a no.
  return answer.is_boolean() && answer.get<bool>();
}

std::expected<std::optional<std::size_t>, std::string> ScriptedDialogs::choose(const ChooseOptions& options) {
  Json answer = answer_call(Json{{"kind", "choose"},
                                {"options",
                                 {{"title", options.title},
                                  {"text", options.text},
                                  {"buttons", options.buttons},
                                  {"default", options.default_button}}}});
  if (answer.is_object() && answer.contains("error")) {
    const Json& error = answer["error"];
    return std::unexpected(error.is_string() ? error.get<std::string>() : error.dump());
  }
  // Anything but the index of one of its buttons answers as closing the question would.
  if (answer.is_number_unsigned() && answer.get<std::size_t>() < options.buttons.size())
    return std::optional<std::size_t>(answer.get<std::size_t>());
  // With two buttons, 0 and 1 were returned above; 2, -1 or null end here.
  return std::optional<std::size_t>();
}

std::expected<std::optional<std::string>, std::string> ScriptedDialogs::save(const SaveDialogOptions& options) {
  Json answer = answer_call(
      Json{{"kind", "save"}, {"options", {{"title", options.title}, {"default_name", options.default_name}}}});
  if (answer.is_object() && answer.contains("error")) {
    const Json& error = answer["error"];
    return std::unexpected(error.is_string() ? error.get<std::string>() : error.dump());
  }
  // Anything but a path answers as a cancel would.
  if (answer.is_string()) return std::optional<std::string>(answer.get<std::string>());
  return std::optional<std::string>();
}

void ScriptedDialogs::enqueue(const Json& answers) {
  std::lock_guard lock(mutex_);
  // Appended behind unused answers, which stay first in line.
  for (const auto& answer : answers) answers_.push_back(answer);
}

Json ScriptedDialogs::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace ondaria
