#pragma once
// The page's native dialogs on Windows: IFileOpenDialog for the open picker,
// IFileSaveDialog for the save picker (it asks before replacing a file),
// MessageBoxW for the message box and the OK / Cancel question, a task dialog
// for a question with buttons of its own. Shown on the main thread, which has
// COM initialised as a single-threaded apartment.
// Once the app window is known they are owned by it: above it, in front
// with it, and modal to it.
#include <string>

#include "bridge/dialogs.hpp"
#include "desktop/win32/win32_main_thread.hpp"

namespace ondaria {

class Win32Dialogs : public DialogService {
 public:
  explicit Win32Dialogs(Win32MainThread& main_thread) : main_thread_(main_thread) {}
  std::expected<Json, std::string> open(const OpenDialogOptions& options) override;
  std::expected<void, std::string> message(const std::string& text) override;
  std::expected<bool, std::string> ask(const std::string& text) override;
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions& options) override;
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions& options) override;
  // The window the dialogs belong to; on the main thread, as they are shown.
  void set_owner(HWND__* window) { owner_ = window; }

 private:
  HWND__* owner() const;
  Win32MainThread& main_thread_;
  HWND__* owner_ = nullptr;
  // Where the picker opens: the folder of the last choice in this run (else
  // the user's profile folder), so a typed path works at once. Main thread only.
  std::string last_folder_;
};

}  // namespace ondaria
