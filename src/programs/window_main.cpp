// ondaria: the desktop program on Linux, one GTK window showing the page.
// It takes no options and keeps nothing between runs.
#include <gtk/gtk.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/bridge_server.hpp"
#include "desktop/gtk/gtk_dialogs.hpp"
#include "desktop/gtk/gtk_main_thread.hpp"
#include "desktop/gtk/gtk_window.hpp"
#include "platform/drives.hpp"
#include "platform/locale.hpp"
#include "platform/signals.hpp"

namespace {

constexpr int kContextFailed = 101;
constexpr int kWindowFailed = 1;
constexpr std::size_t kStartupStack = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kStreamsEndWithin{500};

[[noreturn]] void die(int status, const std::string& what, std::string detail) {
  // One line, whatever the detail carries.
  for (char& c : detail)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "ondaria: %s: %s\n", what.c_str(), detail.c_str());
  std::fflush(stderr);
  std::exit(status);
}

struct Startup {
  ondaria::MainThread& main_thread;
  ondaria::DialogService& dialogs;
  std::unique_ptr<ondaria::BridgeServer> server;
  ondaria::Status started;
};

void* build_context(void* data) {
  auto& startup = *static_cast<Startup*>(data);
  startup.server = std::make_unique<ondaria::BridgeServer>(ondaria::BridgeOptions{}, startup.main_thread,
                                                           startup.dialogs, ondaria::native_drive_platform());
  startup.started = startup.server->start();
  return nullptr;
}

// The bridge (loopback server, session key, embedded page) is built on a
// short-lived thread with a known 8 MiB stack while the main thread waits.
ondaria::Status run_startup_thread(Startup& startup) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, build_context, &startup);
  pthread_attr_destroy(&attr);
  if (error != 0) return ondaria::fail(ondaria::os_error(error));
  pthread_join(thread, nullptr);
  return startup.started;
}

}  // namespace

int main() {
  // The system's texts and the toolkit's buttons in the user's language;
  // GTK itself would also take the user's number format, which the figures
  // the program writes must not follow.
  ondaria::use_user_language_for_messages();
  ondaria::read_local_time_zone_once();
  gtk_disable_setlocale();
  ondaria::ignore_broken_pipe();

  ondaria::GtkMainThread main_thread;
  ondaria::GtkDialogs dialogs(main_thread);
  Startup startup{main_thread, dialogs, nullptr, {}};
  if (auto built = run_startup_thread(startup); !built)
    die(kContextFailed, "no se pudo preparar la aplicacion", built.error().text);

  if (!gtk_init_check(nullptr, nullptr))
    die(kWindowFailed, "no se pudo abrir la ventana", "no hay pantalla disponible (DISPLAY sin definir o inaccesible)");
  // Closing while a job runs asks first; after a yes the job is stopped at its
  // next check (a few seconds at most), and what the page's stream still holds
  // goes out, before the process ends.
  ondaria::BridgeServer& server = *startup.server;
  ondaria::CloseGuard guard{[&server] { return server.running_jobs().any(); },
                            [&server] {
                              server.running_jobs().stop_before_exit();
                              server.end_streams(kStreamsEndWithin);
                            }};
  auto window = ondaria::open_main_window(server.page_url(), std::move(guard));
  if (!window) die(kWindowFailed, "no se pudo abrir la ventana", window.error().text);
  dialogs.set_parent(*window);

  // The loop ends only with the process, when the window is closed.
  gtk_main();
  return 0;
}
