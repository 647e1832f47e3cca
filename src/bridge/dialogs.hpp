#pragma once
// The native dialogs the page may ask for. Each front door supplies its own:
// GTK in the Linux window, Win32 on Windows, a scripted queue in tests.
#include <expected>
#include <string>

#include "ipc/records.hpp"

namespace ondaria {

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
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
};

// For a process without a display: every call fails with one clear text.
class UnavailableDialogs : public DialogService {
 public:
  std::expected<Json, std::string> open(const OpenDialogOptions&) override;
  std::expected<void, std::string> message(const std::string&) override;
  std::expected<bool, std::string> ask(const std::string&) override;
};

}  // namespace ondaria
