#pragma once
// Dialogs answered from a queue that tests fill, recording every call.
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

  void enqueue(const Json& answers);  // a JSON array, popped in order by open, ask and choose
  Json calls() const;                 // every call seen so far

 private:
  Json pop();
  mutable std::mutex mutex_;
  std::deque<Json> answers_;
  Json calls_ = Json::array();
};

}  // namespace ondaria
