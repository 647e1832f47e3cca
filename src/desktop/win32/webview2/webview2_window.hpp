#pragma once
// ondaria.exe's own window with the page in WebView2, run until it is gone.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/win32/main_window.hpp"

namespace ondaria {

class WebView2Runtime;

// The runtime the window can be shown with, with the process made
// per-monitor DPI aware for it; null where there is none (no loader beside
// the program, no runtime installed, or a build without the host), and the
// process then stays as it was for the Edge app window.
std::shared_ptr<const WebView2Runtime> find_webview2_runtime();
// After a runtime was found but answered it is not installed: the Edge app
// window's code on this thread measures in logical pixels again.
void leave_webview2_runtime();

struct WebView2Run {
  enum class Ending {
    closed,      // the user closed the window
    failed,      // the window or its view could not be made: `error` says why
    no_runtime,  // the runtime answered it is not installed: nothing was shown
  };
  Ending ending = Ending::closed;
  std::string error;
};

// Shows the page at `page_url` and pumps this thread's messages until the
// window is gone. `own_dialogs` is told the window the page's dialogs belong to.
WebView2Run run_webview2_window(const WebView2Runtime& runtime, const std::string& page_url, WindowCloseGuard guard,
                                const std::function<void(HWND)>& own_dialogs);

}  // namespace ondaria
