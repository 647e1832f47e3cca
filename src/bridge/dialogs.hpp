#pragma once
// The native dialogs the page may ask for. Each front door supplies its own:
// GTK in the Linux window, Win32 on Windows, a scripted queue in tests.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/records.hpp"

namespace ondaria {

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
};

// A picker for a new file: where to save, starting with a proposed name.
struct SaveDialogOptions {
  std::string title;
  std::string default_name;
};

// A question with buttons of its own, in the order given.
struct ChooseOptions {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  std::size_t default_button = 0;  // the one Enter presses
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // The chosen path (a JSON string), the chosen paths (an array) or null on cancel.
  virtual std::expected<Json, std::string> open(const OpenDialogOptions& options) = 0;
  // A message box with OK.
  virtual std::expected<void, std::string> message(const std::string& text) = 0;
  // OK / Cancel: true for OK.
  virtual std::expected<bool, std::string> ask(const std::string& text) = 0;
  // The index of the button pressed; nothing when the question was closed
  // without one (Escape, the title bar's close).
  virtual std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions& options) = 0;
  // The path chosen, or nothing on cancel. Choosing a file that exists asks
  // first whether to replace it; only a yes answers it.
  virtual std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions& options) = 0;
};

// For a process without a display: every call fails with one clear text.
class UnavailableDialogs : public DialogService {
 public:
  std::expected<Json, std::string> open(const OpenDialogOptions&) override;
  std::expected<void, std::string> message(const std::string&) override;
  std::expected<bool, std::string> ask(const std::string&) override;
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions&) override;
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions&) override;
};

}  // namespace ondaria
