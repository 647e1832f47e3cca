// ondaria-serve: the back end and the page on loopback, for a browser, the
// end-to-end tests and machines without a display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "platform/drives.hpp"
#include "platform/locale.hpp"
#include "platform/signals.hpp"
#include "shell/bridge_server.hpp"
#include "shell/dialogs.hpp"
#include "shell/dispatcher_thread.hpp"
#include "shell/stop_jobs.hpp"
#ifdef ONDARIA_GTK_DIALOGS
#include "shell/gtk_dialogs.hpp"
#endif

namespace {

int usage() {
  std::cerr << "usage: ondaria-serve [--port N] [--scripted-dialogs]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ondaria::use_user_language_for_messages();
  ondaria::block_termination_signals();
  ondaria::ignore_broken_pipe();

  ondaria::BridgeOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scripted-dialogs") == 0) {
      options.scripted_dialogs = true;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else {
      return usage();
    }
  }

  ondaria::DispatcherThread main_thread;
  std::unique_ptr<ondaria::DialogService> native;
#ifdef ONDARIA_GTK_DIALOGS
  if (!options.scripted_dialogs) native = ondaria::gtk_dialogs_on_own_thread();  // null without a display
#endif
  ondaria::UnavailableDialogs unavailable;
  ondaria::DialogService& dialogs = native ? *native : unavailable;
  ondaria::BridgeServer server(options, main_thread, dialogs, ondaria::native_drive_platform());
  if (auto started = server.start(); !started) {
    std::cerr << "ondaria-serve: " << started.error().text << "\n";
    return 1;
  }
  std::cout << server.page_url() << std::endl;
  ondaria::wait_for_termination_signal();
  // A running job stops at its next check, with the server still up so the
  // page's stream hears it stop; it gets a few seconds, then the process ends.
  ondaria::stop_jobs_before_exit();
  server.stop();
  // Ends the way the window programs do: a job thread may still be finishing
  // (or one that would not stop is cut off where it is), and no static
  // destructor may run under its feet.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}
