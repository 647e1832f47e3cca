#include "desktop/gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <future>
#include <optional>
#include <thread>

#include "bridge/dialog_answers.hpp"
#include "desktop/gtk/gtk_main_thread.hpp"

namespace ondaria {
namespace {

constexpr const char* kDialogTitle = "Ondaria";

// Shows a dialog on the GTK thread and waits for its answer. `show` must not
// block: it shows the dialog and arranges for `finish` to be called once.
// On the GTK thread itself the wait is a nested loop, as gtk_dialog_run does,
// so the window keeps drawing and other calls keep being served meanwhile.
template <class T>
T show_and_wait(GtkMainThread& gtk_thread, const std::function<void(std::function<void(T)>)>& show) {
  if (gtk_thread.is_current()) {
    std::optional<T> answer;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    show([&answer, loop](T value) {
      answer = std::move(value);
      g_main_loop_quit(loop);
    });
    if (!answer) g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return std::move(*answer);
  }
  std::promise<T> answer;
  gtk_thread.run([&] { show([&answer](T value) { answer.set_value(std::move(value)); }); });
  return answer.get_future().get();
}

// Carries a one-shot callback through a GObject signal.
template <class F>
void on_response(gpointer instance, F callback) {
  auto* held = new F(std::move(callback));
  g_signal_connect_data(
      instance, "response",
      G_CALLBACK(+[](gpointer self, gint response, gpointer data) { (*static_cast<F*>(data))(self, response); }),
      held, +[](gpointer data, GClosure*) { delete static_cast<F*>(data); }, GConnectFlags(0));
}

using OpenAnswer = std::expected<Json, std::string>;

OpenAnswer chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  Json paths = Json::array();
  std::optional<std::string> unusable;
  for (GSList* n = names; n; n = n->next) {
    const char* name = static_cast<const char*>(n->data);
    // Paths travel as UTF-8 text; a name that is not would reach the back end
    // as a different path, so it is refused rather than altered.
    if (!g_utf8_validate(name, -1, nullptr)) {
      if (!unusable) {
        gchar* shown = g_filename_display_name(name);
        unusable = shown;
        g_free(shown);
      }
      continue;
    }
    paths.push_back(std::string(name));
  }
  g_slist_free_full(names, g_free);
  if (unusable) return std::unexpected("Nombre no representable en UTF-8: " + *unusable);
  if (paths.empty()) return Json(nullptr);
  if (multiple) return paths;
  return paths.front();
}

// Message box (OK) or question (OK / Cancel); answers the response id.
gint show_message(GtkMainThread& gtk_thread, GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                  const std::string& text) {
  return show_and_wait<gint>(gtk_thread, [&](std::function<void(gint)> finish) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
    on_response(dialog, [finish = std::move(finish)](gpointer self, gint response) {
      finish(response);
      gtk_widget_destroy(GTK_WIDGET(self));
    });
    gtk_widget_show(dialog);
  });
}

// The folder a picker opens in: the last one chosen while it still exists,
// else the home folder.
std::string start_folder(const std::string& last) {
  if (!last.empty() && g_file_test(last.c_str(), G_FILE_TEST_IS_DIR)) return last;
  return g_get_home_dir();
}

}  // namespace

GtkDialogs::GtkDialogs(GtkMainThread& gtk_thread) : gtk_thread_(gtk_thread) {}

std::expected<Json, std::string> GtkDialogs::open(const OpenDialogOptions& options) {
  return show_and_wait<OpenAnswer>(gtk_thread_, [&](std::function<void(OpenAnswer)> finish) {
    const GtkFileChooserAction action =
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), parent_, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder(last_folder_).c_str());
    on_response(chooser, [this, finish = std::move(finish), multiple = options.multiple,
                          directory = options.directory](gpointer self, gint response) {
      // Anything but an explicit accept (cancel, closing the chooser) is a cancel.
      OpenAnswer answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(self), multiple) : Json(nullptr);
      if (answer && !answer->is_null()) {
        std::string folder = folder_of_choice(*answer, directory);
        if (!folder.empty()) last_folder_ = std::move(folder);
      }
      finish(std::move(answer));
      g_object_unref(self);
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

std::expected<std::optional<std::string>, std::string> GtkDialogs::save(const SaveDialogOptions& options) {
  using SaveAnswer = std::expected<std::optional<std::string>, std::string>;
  return show_and_wait<SaveAnswer>(gtk_thread_, [&](std::function<void(SaveAnswer)> finish) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // A file that exists is replaced only after the user said yes.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder(last_folder_).c_str());
    if (!options.default_name.empty())
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), options.default_name.c_str());
    on_response(chooser, [this, finish = std::move(finish)](gpointer self, gint response) {
      SaveAnswer answer = std::optional<std::string>();
      if (response == GTK_RESPONSE_ACCEPT) {
        OpenAnswer chosen = chosen_paths(GTK_FILE_CHOOSER(self), false);
        if (!chosen) {
          answer = std::unexpected(chosen.error());
        } else if (chosen->is_string()) {
          answer = std::optional<std::string>(chosen->get<std::string>());
          if (std::string folder = folder_of_choice(*chosen, false); !folder.empty()) last_folder_ = std::move(folder);
        }
      }
      finish(std::move(answer));
      g_object_unref(self);
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

std::expected<void, std::string> GtkDialogs::message(const std::string& text) {
  show_message(gtk_thread_, parent_, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
  return {};
}

std::expected<bool, std::string> GtkDialogs::ask(const std::string& text) {
  return show_message(gtk_thread_, parent_, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text) == GTK_RESPONSE_OK;
}

std::expected<std::optional<std::size_t>, std::string> GtkDialogs::choose(const ChooseOptions& options) {
  // Each button answers its own index; GTK's own responses (closing, Escape) are negative.
  const gint response = show_and_wait<gint>(gtk_thread_, [&](std::function<void(gint)> finish) {
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", options.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.empty() ? kDialogTitle : options.title.c_str());
    for (std::size_t i = 0; i < options.buttons.size(); ++i)
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<gint>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(options.default_button));
    on_response(dialog, [finish = std::move(finish)](gpointer self, gint response) {
      finish(response);
      gtk_widget_destroy(GTK_WIDGET(self));
    });
    gtk_widget_show(dialog);
  });
  if (response < 0 || static_cast<std::size_t>(response) >= options.buttons.size()) return std::optional<std::size_t>();
  return std::optional<std::size_t>(static_cast<std::size_t>(response));
}

GtkWidget* ask_close_while_busy(GtkWindow* parent, std::function<void(bool)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kCloseWhileBusyText);
  gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
  // Only "Cerrar" has a mnemonic: two labels starting with C would share one.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Cancelar", GTK_RESPONSE_CANCEL, "_Cerrar", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter keeps the window: cutting a job short takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  on_response(dialog, [answered = std::move(answered)](gpointer self, gint response) {
    gtk_widget_destroy(GTK_WIDGET(self));
    answered(response == GTK_RESPONSE_ACCEPT);
  });
  gtk_widget_show(dialog);
  return dialog;
}

namespace {

class OwnThreadDialogs : public DialogService {
 public:
  explicit OwnThreadDialogs(GtkMainThread* gtk_thread) : gtk_thread_(gtk_thread), dialogs_(*gtk_thread) {}
  std::expected<Json, std::string> open(const OpenDialogOptions& options) override { return dialogs_.open(options); }
  std::expected<void, std::string> message(const std::string& text) override { return dialogs_.message(text); }
  std::expected<bool, std::string> ask(const std::string& text) override { return dialogs_.ask(text); }
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions& options) override {
    return dialogs_.choose(options);
  }
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions& options) override {
    return dialogs_.save(options);
  }

 private:
  GtkMainThread* gtk_thread_;  // lives as long as its loop: the rest of the process
  GtkDialogs dialogs_;
};

}  // namespace

std::unique_ptr<DialogService> gtk_dialogs_on_own_thread() {
  std::promise<GtkMainThread*> started;
  auto ready = started.get_future();
  // GTK belongs to the thread that initialised it; this one serves the
  // dialogs until the process ends, so it is never joined.
  std::thread([&started] {
    gtk_disable_setlocale();  // the process took its languages already; numbers stay as they are
    if (!gtk_init_check(nullptr, nullptr)) {
      started.set_value(nullptr);
      return;
    }
    auto* gtk_thread = new GtkMainThread();
    started.set_value(gtk_thread);
    gtk_main();
  }).detach();
  GtkMainThread* gtk_thread = ready.get();
  if (!gtk_thread) return nullptr;
  return std::make_unique<OwnThreadDialogs>(gtk_thread);
}

}  // namespace ondaria
