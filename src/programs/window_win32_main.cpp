// ondaria.exe: the back end on loopback and the page in an Edge app window.
// Ends with status 0 once that window is closed (where the window was never
// found: a few seconds after the page's event stream is gone), 101 when it
// cannot be set up. Edge's close cannot be refused, so a job still running
// then is stopped at its next check and waited for (a few seconds at most)
// before the end.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "bridge/bridge_server.hpp"
#include "desktop/win32/edge_app.hpp"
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

int cannot_start(const std::string& text) {
  MessageBoxW(nullptr, ondaria::to_utf16("No se pudo iniciar Ondaria: " + text).c_str(), L"Ondaria",
              MB_OK | MB_ICONERROR);
  return 101;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ondaria::Win32MainThread main_thread;
  ondaria::Win32Dialogs dialogs(main_thread);
  ondaria::BridgeServer server({}, main_thread, dialogs, ondaria::native_drive_platform());
  if (auto started = server.start(); !started) return cannot_start(started.error().text);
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
  // reconnected by now. A job still running stops at its next check, so a
  // move never ends mid-file.
  // A request still being served may be waiting to run on this thread: keep
  // the messages flowing until the server has stopped, or both would wait forever.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    server.running_jobs().stop_before_exit();
    server.stop();
    stopped = true;
    PostMessageW(main_thread.window(), WM_NULL, 0, 0);
  });
  while (!stopped && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  stopper.join();
  { auto closing = std::move(*window); }  // lets the browser end, then removes its profile folder
  CoUninitialize();
  // A job that did not stop in time is cut off where it is; no static
  // destructor may run under its feet.
  ExitProcess(0);
}
