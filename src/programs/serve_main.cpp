// ondaria-serve: the back end and the page on loopback, for a browser, the
// end-to-end tests and machines without a display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "bridge/bridge_server.hpp"
#include "bridge/dialogs.hpp"
#include "bridge/dispatcher_thread.hpp"
#include "bridge/test_routes.hpp"
#include "platform/drives.hpp"
#include "platform/locale.hpp"
#include "platform/signals.hpp"
#ifdef ONDARIA_GTK_DIALOGS
#include "desktop/gtk/gtk_dialogs.hpp"
#endif

namespace {

int usage() {
  std::cerr << "usage: ondaria-serve [--port N] [--workers N] [--scripted-dialogs]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ondaria::use_user_language_for_messages();
  ondaria::read_local_time_zone_once();
  ondaria::block_termination_signals();
  ondaria::ignore_broken_pipe();

  ondaria::BridgeOptions options;
  bool scripted_dialogs = false;  // dialogs from a queue, and the /test/ routes that fill it
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scripted-dialogs") == 0) {
      scripted_dialogs = true;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
      // For measuring: the default is what the benchmarks chose. A count
      // given is used whether or not the job verifies.
      char* end = nullptr;
      const long workers = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || workers < 0 || workers > 64) return usage();
      options.jobs.workers = options.jobs.verifying_workers = static_cast<unsigned>(workers);
    } else {
      return usage();
    }
  }

  ondaria::DispatcherThread main_thread;
  std::unique_ptr<ondaria::DialogService> native;
#ifdef ONDARIA_GTK_DIALOGS
  if (!scripted_dialogs) native = ondaria::gtk_dialogs_on_own_thread();  // null without a display
#endif
  ondaria::UnavailableDialogs unavailable;
  ondaria::TestRoutes test_routes(ondaria::native_drive_platform());
  ondaria::DialogService& dialogs = scripted_dialogs ? test_routes.dialogs() : native ? *native : unavailable;
  ondaria::DrivePlatform& drives = scripted_dialogs ? test_routes.drives() : ondaria::native_drive_platform();
  ondaria::BridgeServer server(options, main_thread, dialogs, drives);
  if (scripted_dialogs) test_routes.add_to(server);
  if (auto started = server.start(); !started) {
    std::cerr << "ondaria-serve: " << started.error().text << "\n";
    return 1;
  }
  std::cout << server.page_url() << std::endl;
  ondaria::wait_for_termination_signal();
  // A running job stops at its next check, with the server still up so the
  // page's stream hears it stop; it gets a few seconds, then the process ends.
  server.running_jobs().stop_before_exit();
  server.stop();
  // Ends the way the window programs do: a job thread may still be finishing
  // (or one that would not stop is cut off where it is), and no static
  // destructor may run under its feet.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}
