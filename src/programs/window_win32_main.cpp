// ondaria.exe: the back end on loopback and the page in the program's own
// window, a WebView2 view (desktop/win32/webview2). Where no WebView2 runtime
// is installed (or its loader is missing beside the program) the page opens
// in an Edge app window instead.
// Either way it ends with status 0 once the window is closed, 101 when it
// cannot be set up. Its own window asks before a close cuts a job off; Edge's
// close cannot be refused, so there a job still running is stopped at its
// next check and waited for (a few seconds at most) before the end (where
// Edge's window was never found: a few seconds after the page's event stream
// is gone).
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "bridge/bridge_server.hpp"
#include "desktop/win32/edge_app.hpp"
#include "desktop/win32/webview2/webview2_window.hpp"
#include "desktop/win32/win32_app_window.hpp"
#include "desktop/win32/win32_dialogs.hpp"
#include "desktop/win32/win32_main_thread.hpp"
#include "platform/drives.hpp"
#include "platform/utf16_win32.hpp"

namespace {

constexpr UINT kWatchEveryMs = 250;
// Long enough for a reload of the page to reconnect its stream.
constexpr ULONGLONG kGoneForMs = 3000;
// Edge shows its window within seconds; one that has not shown it by then is
// left to itself, and the dialogs stay without an owner.
constexpr ULONGLONG kLookForWindowMs = 60000;
// What the page's stream still holds goes out before the end.
constexpr std::chrono::milliseconds kStreamsEndWithin{500};

// A request still being served may be waiting to run on this thread: the
// messages keep flowing until the server has stopped, or both would wait
// forever. A job still running stops at its next check, so a move never ends
// mid-file; one that did not stop in time is cut off where it is, and no
// static destructor may run under its feet. `then` runs once the server has
// stopped. `job_wait`: how long a running job is given to stop.
[[noreturn]] void end(ondaria::BridgeServer& server, ondaria::Win32MainThread& main_thread,
                      const std::function<void()>& then = {},
                      std::chrono::milliseconds job_wait = ondaria::kJobStopLimit) {
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    server.running_jobs().stop_before_exit(job_wait);
    server.stop();
    stopped = true;
    PostMessageW(main_thread.window(), WM_NULL, 0, 0);
  });
  MSG msg;
  while (!stopped && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  stopper.join();
  if (then) then();
  CoUninitialize();
  ExitProcess(0);
}

int cannot_start(const std::string& text) {
  MessageBoxW(nullptr, ondaria::to_utf16("No se pudo iniciar Ondaria: " + text).c_str(), L"Ondaria",
              MB_OK | MB_ICONERROR);
  return 101;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Before any window: the WebView2 window is per-monitor DPI aware.
  const auto webview2 = ondaria::find_webview2_runtime();
  ondaria::Win32MainThread main_thread;
  ondaria::Win32Dialogs dialogs(main_thread);
  ondaria::BridgeServer server({}, main_thread, dialogs, ondaria::native_drive_platform());
  if (auto started = server.start(); !started) return cannot_start(started.error().text);

  if (webview2) {
    // "Cerrar" over a running job: it stops at its next check (a few seconds
    // at most) and what the page's stream holds goes out, then the window goes.
    ondaria::WindowCloseGuard guard{[&server] { return server.running_jobs().any(); },
                                    [&server] {
                                      server.running_jobs().stop_before_exit();
                                      server.end_streams(kStreamsEndWithin);
                                    }};
    const auto run = ondaria::run_webview2_window(*webview2, server.page_url(), std::move(guard),
                                                  [&dialogs](HWND window) { dialogs.set_owner(window); });
    if (run.ending == ondaria::WebView2Run::Ending::failed) return cannot_start(run.error);
    // A job running at the close was given its time by the close itself.
    if (run.ending == ondaria::WebView2Run::Ending::closed) end(server, main_thread, {}, std::chrono::milliseconds{0});
    ondaria::leave_webview2_runtime();
  }

  auto window = ondaria::EdgeAppWindow::open(server.page_url());
  if (!window) return cannot_start(window.error().text);

  // A thread timer: its ticks reach only this loop, so none is acted on while
  // a dialog runs its own loop.
  const UINT_PTR timer = SetTimer(nullptr, 0, kWatchEveryMs, nullptr);
  const ULONGLONG started = GetTickCount64();
  std::optional<ondaria::Win32AppWindow> app_window;
  bool page_seen = false;
  ULONGLONG gone_since = 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      const ULONGLONG now = GetTickCount64();
      const auto look_for_window = [&] {
        app_window.reset();
        if (HWND found = ondaria::find_app_window(window->process_id())) {
          app_window.emplace(found, window->process_id());
          dialogs.set_owner(found);
        }
      };
      if (app_window && !app_window->exists()) {
        // Closed: the page went with it, and no reload can bring it back.
        // Only a browser that shows the page in a new window goes on.
        look_for_window();
        if (!app_window) break;
      } else if (app_window) {
        app_window->keep();
      } else if (now - started < kLookForWindowMs && window->running()) {
        look_for_window();
      }
      if (server.connected_streams() > 0) {
        page_seen = true;
        gone_since = 0;
      } else if (page_seen || !window->running()) {
        if (gone_since == 0) gone_since = now;
        // A page gone from a window still open (a reload, or a page that went
        // elsewhere) is not a close; without a known window the stream is
        // all there is to tell by.
        if (now - gone_since >= kGoneForMs && !app_window) break;
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  // The window is closed, or the page gone for good: a reload would have
  // reconnected by now.
  end(server, main_thread, [&window] {
    auto closing = std::move(*window);  // lets the browser end, then removes its profile folder
  });
}
