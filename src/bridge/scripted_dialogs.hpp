#pragma once
// Dialogs answered from a queue that tests fill, recording every call.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "bridge/dialogs.hpp"

namespace ondaria {

class ScriptedDialogs : public DialogService {
 public:
  std::expected<Json, std::string> open(const OpenDialogOptions& options) override;
  std::expected<void, std::string> message(const std::string& text) override;
  std::expected<bool, std::string> ask(const std::string& text) override;
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions& options) override;
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions& options) override;

  // A JSON array, popped in order by open, ask, choose and save. The answer
  // {"hold": true, "then": A} keeps its dialog open until release_held(),
  // then answers A (a cancel when absent).
  void enqueue(const Json& answers);
  void release_held();
  Json calls() const;  // every call seen so far

 private:
  Json answer_call(Json call);
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t releases_ = 0;
  std::deque<Json> answers_;
  Json calls_ = Json::array();
};

}  // namespace ondaria
