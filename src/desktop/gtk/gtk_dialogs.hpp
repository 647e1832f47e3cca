#pragma once
// The page's native dialogs drawn by GTK: the file chooser for the open
// and save pickers, a message box with OK, an OK / Cancel question and a question with
// buttons of its own. Also the window's own question before it closes while
// a job runs.
#include <functional>
#include <memory>
#include <string>

#include "bridge/dialogs.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace ondaria {

class GtkMainThread;

class GtkDialogs : public DialogService {
 public:
  // Callable from any thread: the dialog is shown on `gtk_thread`.
  explicit GtkDialogs(GtkMainThread& gtk_thread);
  // The window the dialogs belong to (stays above it, modal); none by default.
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  std::expected<Json, std::string> open(const OpenDialogOptions& options) override;
  std::expected<void, std::string> message(const std::string& text) override;
  std::expected<bool, std::string> ask(const std::string& text) override;
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions& options) override;
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions& options) override;

 private:
  GtkMainThread& gtk_thread_;
  GtkWindow* parent_ = nullptr;
  // Where the pickers open: the folder of the last choice in this run, so a
  // typed or pasted path works at once (GTK's own start, "Recent", takes
  // none). Used on the GTK thread only.
  std::string last_folder_;
};

inline constexpr const char* kCloseWhileBusyText =
    "Hay una operación en curso. Si cierras Ondaria se detendrá. ¿Cerrar de todos modos?";

// Asks on the GTK thread, modal and above `parent`, whether to close although
// a job runs: "Cancelar" (the default) or "Cerrar". Returns the dialog at
// once; `answered` gets true only for "Cerrar" (Escape or closing the dialog
// keep the window too). The dialog is gone by the time `answered` runs.
GtkWidget* ask_close_while_busy(GtkWindow* parent, std::function<void(bool close)> answered);

// Native dialogs for a process without a window of its own (ondaria-serve):
// starts a GTK loop on a thread of its own. Null when there is no display.
std::unique_ptr<DialogService> gtk_dialogs_on_own_thread();

}  // namespace ondaria
