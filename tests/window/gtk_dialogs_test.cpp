// The GTK dialogs driven in process: a fake user answers each dialog as it
// appears, and the answers the page would get are checked.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "desktop/gtk/gtk_dialogs.hpp"
#include "desktop/gtk/gtk_main_thread.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

// What the fake user saw.
struct Seen {
  std::string title;
  std::string text;
  bool modal = false;
  GtkWindow* transient_for = nullptr;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  bool select_multiple = false;
  std::string start_folder;  // where a chooser opened, before anyone moved it
};

// Returns true once it has answered the dialog.
using UserAction = std::function<bool(GtkWindow* dialog, Seen& seen)>;

GtkWindow* shown_dialog() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WINDOW(w->data);
  g_list_free(all);
  return found;
}

// Polls for a dialog and lets `act` answer it; gives up after ten seconds.
struct FakeUser {
  explicit FakeUser(UserAction action) : act(std::move(action)) {}
  UserAction act;
  Seen seen;
  bool done = false;
  int ticks = 0;

  static gboolean tick(gpointer data) {
    auto& self = *static_cast<FakeUser*>(data);
    if (++self.ticks > 500) {
      self.done = true;
      ADD_FAILURE() << "no dialog was answered";
      if (GtkWindow* d = shown_dialog()) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }
    GtkWindow* dialog = shown_dialog();
    if (!dialog) return G_SOURCE_CONTINUE;
    self.seen.title = gtk_window_get_title(dialog) ? gtk_window_get_title(dialog) : "";
    self.seen.modal = gtk_window_get_modal(dialog);
    self.seen.transient_for = gtk_window_get_transient_for(dialog);
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
      gchar* text = nullptr;
      g_object_get(dialog, "text", &text, nullptr);
      self.seen.text = text ? text : "";
      g_free(text);
    }
    if (GTK_IS_FILE_CHOOSER(dialog)) {
      self.seen.action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog));
      self.seen.select_multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog));
      if (self.seen.start_folder.empty())
        if (gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) {
          self.seen.start_folder = folder;
          g_free(folder);
        }
    }
    // A chooser tells its folder once it has taken it in; nobody acts before.
    if (GTK_IS_FILE_CHOOSER(dialog) && self.seen.start_folder.empty()) return G_SOURCE_CONTINUE;
    if (!self.act(dialog, self.seen)) return G_SOURCE_CONTINUE;
    self.done = true;
    return G_SOURCE_REMOVE;
  }
};

// Answers a message box or question with one of its buttons, or by closing it.
UserAction press(GtkResponseType response) {
  return [response](GtkWindow* dialog, Seen&) {
    if (response == GTK_RESPONSE_DELETE_EVENT)
      gtk_window_close(dialog);
    else
      gtk_dialog_response(GTK_DIALOG(dialog), response);
    return true;
  };
}

// Opens `folder` in the file chooser, selects `pick` (or, with no pick, every
// entry of the folder) and accepts once GTK has loaded the folder and made
// the selection. Selecting files one by one would type each name into the
// location field, which then stands for the whole choice.
UserAction choose(fs::path folder, std::optional<fs::path> pick, guint expected_count) {
  auto started = std::make_shared<bool>(false);
  return [=](GtkWindow* dialog, Seen&) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (!*started) {
      *started = true;
      gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    }
    if (pick)
      gtk_file_chooser_select_filename(chooser, pick->c_str());
    else
      gtk_file_chooser_select_all(chooser);
    GSList* selected = gtk_file_chooser_get_filenames(chooser);
    const guint count = g_slist_length(selected);
    // Until the folder has loaded, a folder chooser reports its current folder
    // as the selection: wait until the pick itself is what is selected.
    const bool pick_selected =
        !pick || (count == 1 && fs::path(static_cast<const char*>(selected->data)) == *pick);
    g_slist_free_full(selected, g_free);
    if (count < expected_count || !pick_selected) return false;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return true;
  };
}

void spin_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

class GtkDialogsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ondaria-dialogs-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "carpeta uno");
    fs::create_directories(root_ / "otra");
    fs::create_directories(root_ / "archivos");
    std::ofstream(root_ / "archivos" / "a.txt") << "a";
    std::ofstream(root_ / "archivos" / "b.txt") << "b";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Calls `call` as the bridge would: from another thread (ondaria-serve) or
  // on the GTK thread itself (the window), while the fake user answers.
  template <class Call>
  auto answer(FakeUser& user, Call call) {
    guint source = g_timeout_add(20, FakeUser::tick, &user);
    if (!GetParam()) {
      auto result = call();
      spin_until([&] { return user.done; });
      return result;
    }
    std::atomic<bool> finished = false;
    std::optional<decltype(call())> result;
    std::thread worker([&] {
      result.emplace(call());
      finished = true;
      g_main_context_wakeup(nullptr);
    });
    spin_until([&] { return finished.load() && user.done; });
    worker.join();
    (void)source;
    return std::move(*result);
  }

  fs::path root_;
  GtkMainThread gtk_thread_;
  GtkDialogs dialogs_{gtk_thread_};
};

TEST_P(GtkDialogsTest, MessageShowsTheTextWithOk) {
  FakeUser user{press(GTK_RESPONSE_OK)};
  auto answer = this->answer(user, [&] { return dialogs_.message("Selecciona primero una carpeta."); });
  EXPECT_TRUE(answer.has_value());
  EXPECT_EQ(user.seen.text, "Selecciona primero una carpeta.");
  EXPECT_EQ(user.seen.title, "Ondaria");
  EXPECT_TRUE(user.seen.modal);
}

TEST_P(GtkDialogsTest, MessageTextIsNotAFormat) {
  FakeUser user{press(GTK_RESPONSE_OK)};
  auto answer = this->answer(user, [&] { return dialogs_.message("100% %s %n listo"); });
  EXPECT_TRUE(answer.has_value());
  EXPECT_EQ(user.seen.text, "100% %s %n listo");
}

TEST_P(GtkDialogsTest, AskAnswersTrueOnlyForOk) {
  const std::vector<std::pair<GtkResponseType, bool>> cases = {
      {GTK_RESPONSE_OK, true}, {GTK_RESPONSE_CANCEL, false}, {GTK_RESPONSE_DELETE_EVENT, false}};
  for (auto [response, expected] : cases) {
    FakeUser user{press(response)};
    auto answer = this->answer(user, [&] { return dialogs_.ask("Eliminar el acceso Z:?"); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, expected) << "response " << response;
    EXPECT_EQ(user.seen.text, "Eliminar el acceso Z:?");
  }
}

TEST_P(GtkDialogsTest, OpenCancelledAnswersNull) {
  for (GtkResponseType response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    FakeUser user{press(response)};
    auto answer = this->answer(user, [&] { return dialogs_.open({.directory = true, .multiple = false, .title = "Destino"}); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->is_null()) << answer->dump();
  }
}

TEST_P(GtkDialogsTest, OpenSingleFolderAnswersItsPath) {
  FakeUser user{choose(root_, root_ / "carpeta uno", 1)};
  auto answer = this->answer(user, [&] { return dialogs_.open({.directory = true, .multiple = false, .title = "Elige el destino"}); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, Json((root_ / "carpeta uno").string()));
  EXPECT_EQ(user.seen.title, "Elige el destino");
  EXPECT_EQ(user.seen.action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(user.seen.select_multiple);
}

TEST_P(GtkDialogsTest, OpenMultipleFilesAnswersAList) {
  FakeUser user{choose(root_ / "archivos", std::nullopt, 2)};
  auto answer = this->answer(user, [&] { return dialogs_.open({.directory = false, .multiple = true, .title = "Origenes"}); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->is_array()) << answer->dump();
  std::vector<std::string> paths = answer->get<std::vector<std::string>>();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{(root_ / "archivos" / "a.txt").string(), (root_ / "archivos" / "b.txt").string()}));
  EXPECT_EQ(user.seen.action, GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(user.seen.select_multiple);
}

TEST_P(GtkDialogsTest, OpenMultipleWithOneChoiceStillAnswersAList) {
  FakeUser user{choose(root_, root_ / "otra", 1)};
  auto answer = this->answer(user, [&] { return dialogs_.open({.directory = true, .multiple = true, .title = "Carpetas"}); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, Json::array({(root_ / "otra").string()}));
}

// The pickers open where a typed path works: the home folder at first, then
// the folder of the last choice (a chosen folder itself, a chosen file's
// folder); a cancel changes nothing, and a folder gone since is not offered.
TEST_P(GtkDialogsTest, PickersOpenInTheLastFolderChosen) {
  const auto open_once = [&](UserAction action, bool directory) {
    FakeUser user{std::move(action)};
    auto answer = this->answer(user, [&] {
      return dialogs_.open({.directory = directory, .multiple = !directory, .title = "Elegir"});
    });
    EXPECT_TRUE(answer.has_value());
    return user.seen.start_folder;
  };
  EXPECT_EQ(open_once(choose(root_, root_ / "carpeta uno", 1), true), g_get_home_dir());
  EXPECT_EQ(open_once(press(GTK_RESPONSE_CANCEL), false), (root_ / "carpeta uno").string());
  EXPECT_EQ(open_once(choose(root_ / "archivos", root_ / "archivos" / "a.txt", 1), false),
            (root_ / "carpeta uno").string());
  EXPECT_EQ(open_once(choose(root_, root_ / "otra", 1), true), (root_ / "archivos").string());
  fs::remove_all(root_ / "otra");
  EXPECT_EQ(open_once(press(GTK_RESPONSE_CANCEL), true), g_get_home_dir());
}

// The save picker: a chooser for a new file that proposes the name, asks
// before replacing one, and answers the path accepted; a cancel answers nothing.
struct SaveSeen {
  bool confirms_overwrite = false;
  std::string proposed_name;
};

UserAction save_as(fs::path path, SaveSeen& seen) {
  return [path, &seen](GtkWindow* dialog, Seen&) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    seen.confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
    if (gchar* name = gtk_file_chooser_get_current_name(chooser)) {
      seen.proposed_name = name;
      g_free(name);
    }
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return true;
  };
}

TEST_P(GtkDialogsTest, SaveAnswersThePathAcceptedAndAsksBeforeReplacing) {
  SaveSeen saw;
  FakeUser user{save_as(root_ / "otra" / "registro de año.txt", saw)};
  auto answer = this->answer(user, [&] { return dialogs_.save({.title = "Guardar registro", .default_name = "registro-ondaria.txt"}); });
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, std::optional<std::string>((root_ / "otra" / "registro de año.txt").string()));
  EXPECT_EQ(user.seen.title, "Guardar registro");
  EXPECT_EQ(user.seen.action, GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(user.seen.modal);
  EXPECT_TRUE(saw.confirms_overwrite);
  EXPECT_EQ(saw.proposed_name, "registro-ondaria.txt");

  for (GtkResponseType response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    FakeUser cancelling{press(response)};
    auto cancelled = this->answer(cancelling, [&] { return dialogs_.save({.title = "Guardar registro", .default_name = "x.txt"}); });
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(*cancelled, std::nullopt) << "response " << response;
  }
}

// Saves what the dialog shows, for a person to look at.
void save_picture(GtkWindow* dialog, const std::string& name) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (!window) return;
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  if (!picture) return;
  const fs::path artifacts = fs::path(ONDARIA_TEST_ARTIFACTS);
  fs::create_directories(artifacts);
  gdk_pixbuf_save(picture, (artifacts / name).c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
}

// The question with buttons of its own: its text and title, one button per
// label in order with Cancelar as the default, and the index of the button
// pressed as the answer; closing it answers nothing.
TEST_P(GtkDialogsTest, ChooseAnswersTheIndexOfTheButtonPressed) {
  const ChooseOptions question{"Ondaria", "2 archivos ya existen en el destino (a.txt, b.txt). ¿Qué quieres hacer?",
                               {"Reemplazar", "Omitir", "Cancelar"}, 2};
  const std::vector<std::pair<gint, std::optional<std::size_t>>> cases = {
      {0, 0}, {1, 1}, {2, 2}, {GTK_RESPONSE_DELETE_EVENT, std::nullopt}};
  for (auto [response, expected] : cases) {
    std::vector<std::string> labels;
    bool cancel_is_default = false;
    int looks = 0;
    FakeUser user{[&](GtkWindow* dialog, Seen& seen) {
      // Shown a moment first, so that it is drawn when its picture is taken.
      if (++looks < 10) return false;
      labels.clear();
      for (gint i = 0; i < 3; ++i)
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), i))
          labels.push_back(gtk_button_get_label(GTK_BUTTON(button)));
      cancel_is_default = gtk_window_get_default_widget(dialog) == gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 2);
      if (response == 0 && GetParam()) save_picture(dialog, "gtk-choose.png");
      return press(static_cast<GtkResponseType>(response))(dialog, seen);
    }};
    auto answer = this->answer(user, [&] { return dialogs_.choose(question); });
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, expected) << "response " << response;
    EXPECT_EQ(user.seen.text, question.text);
    EXPECT_EQ(user.seen.title, "Ondaria");
    EXPECT_TRUE(user.seen.modal);
    EXPECT_EQ(labels, question.buttons);
    EXPECT_TRUE(cancel_is_default);
  }
}

TEST_P(GtkDialogsTest, DialogsBelongToTheParentWindow) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  dialogs_.set_parent(GTK_WINDOW(parent));
  FakeUser user{press(GTK_RESPONSE_OK)};
  auto answer = this->answer(user, [&] { return dialogs_.ask("Seguro?"); });
  EXPECT_TRUE(answer.value_or(false));
  EXPECT_EQ(user.seen.transient_for, GTK_WINDOW(parent));
  dialogs_.set_parent(nullptr);
  gtk_widget_destroy(parent);
}

INSTANTIATE_TEST_SUITE_P(FromEitherThread, GtkDialogsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromAnotherThread" : "OnTheGtkThread"; });

// The window's question before closing while a job runs: its text, buttons,
// owner and default, and the answer each way of leaving it gives.
TEST(CloseWhileBusyQuestion, AsksAboveTheWindowAndOnlyCerrarCloses) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  const std::vector<std::pair<GtkResponseType, bool>> cases = {
      {GTK_RESPONSE_ACCEPT, true}, {GTK_RESPONSE_CANCEL, false}, {GTK_RESPONSE_DELETE_EVENT, false}};
  for (auto [response, expected] : cases) {
    std::optional<bool> answer;
    std::string cancel_label, close_label;
    bool cancel_is_default = false;
    FakeUser user{[&](GtkWindow* dialog, Seen& seen) {
      GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      if (cancel) cancel_label = gtk_button_get_label(GTK_BUTTON(cancel));
      if (close) close_label = gtk_button_get_label(GTK_BUTTON(close));
      cancel_is_default = cancel && gtk_window_get_default_widget(dialog) == cancel;
      return press(response)(dialog, seen);
    }};
    GtkWidget* dialog = ask_close_while_busy(GTK_WINDOW(parent), [&answer](bool close) { answer = close; });
    // It returns at once: the answer comes later, from the loop.
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(answer.has_value());
    g_timeout_add(20, FakeUser::tick, &user);
    spin_until([&] { return user.done && answer.has_value(); });
    EXPECT_EQ(*answer, expected) << "response " << response;
    EXPECT_EQ(user.seen.text, "Hay una operación en curso. Si cierras Ondaria se detendrá. ¿Cerrar de todos modos?");
    EXPECT_EQ(user.seen.title, "Ondaria");
    EXPECT_TRUE(user.seen.modal);
    EXPECT_EQ(user.seen.transient_for, GTK_WINDOW(parent));
    EXPECT_EQ(cancel_label, "Cancelar");
    EXPECT_EQ(close_label, "_Cerrar");
    EXPECT_TRUE(cancel_is_default);
    EXPECT_EQ(shown_dialog(), nullptr) << "the question is gone once answered";
  }
  gtk_widget_destroy(parent);
}

// While a dialog waits for the user on the GTK thread, work queued from other
// threads (the page's other calls) is still served.
TEST(GtkMainThreadTest, QueuedWorkRunsWhileADialogIsOpen) {
  GtkMainThread gtk_thread;
  GtkDialogs dialogs(gtk_thread);
  std::atomic<bool> served = false;
  bool served_before_answer = false;
  FakeUser user{[&](GtkWindow* dialog, Seen&) {
    if (!served) return false;
    served_before_answer = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return true;
  }};
  g_timeout_add(20, FakeUser::tick, &user);
  std::thread caller([&] { gtk_thread.run([&] { served = true; }); });
  auto answer = dialogs.ask("Continuar?");
  caller.join();
  EXPECT_TRUE(answer.value_or(false));
  EXPECT_TRUE(served_before_answer);
}

TEST(GtkMainThreadTest, RunFromAnotherThreadRunsOnTheGtkThreadInOrder) {
  GtkMainThread gtk_thread;
  const auto gtk_id = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> ran_elsewhere = false;
  std::atomic<int> finished = 0;
  std::thread caller([&] {
    for (int i = 0; i < 50; ++i)
      gtk_thread.run([&, i] {
        if (std::this_thread::get_id() != gtk_id) ran_elsewhere = true;
        order.push_back(i);
      });
    finished = 1;
    g_main_context_wakeup(nullptr);
  });
  spin_until([&] { return finished.load() == 1; });
  caller.join();
  EXPECT_FALSE(ran_elsewhere);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

// Work that throws on the GTK thread is caught there: the loop goes on, and
// the waiting caller gets the exception instead of waiting forever.
TEST(GtkMainThreadTest, AThrowOnTheGtkThreadReachesTheCaller) {
  GtkMainThread gtk_thread;
  std::atomic<bool> finished = false;
  std::string caught;
  bool served_after = false;
  std::thread caller([&] {
    try {
      gtk_thread.run([] { throw std::runtime_error("no cabe en memoria"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    gtk_thread.run([&] { served_after = true; });
    finished = true;
    g_main_context_wakeup(nullptr);
  });
  spin_until([&] { return finished.load(); });
  caller.join();
  EXPECT_EQ(caught, "no cabe en memoria");
  EXPECT_TRUE(served_after);
}

}  // namespace
}  // namespace ondaria

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "gtk_dialogs_test: no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
