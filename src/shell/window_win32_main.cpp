// ondaria.exe: the back end on loopback and the page in an Edge app window.
// Ends with status 0 a few seconds after the page's event stream is gone
// (the window was closed), 101 when it cannot be set up. Edge's close cannot
// be refused, so a job still running then is stopped at its next check and
// waited for (a few seconds at most) before the end.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/drives.hpp"
#include "platform/utf16_win32.hpp"
#include "shell/bridge_server.hpp"
#include "shell/edge_app.hpp"
#include "shell/stop_jobs.hpp"
#include "shell/win32_dialogs.hpp"
#include "shell/win32_main_thread.hpp"

namespace {

constexpr UINT kWatchEveryMs = 250;
// Long enough for a reload of the page to reconnect its stream.
constexpr ULONGLONG kGoneForMs = 3000;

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
  bool page_seen = false;
  ULONGLONG gone_since = 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      const ULONGLONG now = GetTickCount64();
      if (server.connected_streams() > 0) {
        page_seen = true;
        gone_since = 0;
      } else if (page_seen || !window->running()) {
        if (gone_since == 0) gone_since = now;
        if (now - gone_since >= kGoneForMs) break;
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  // The page is gone for good: a reload would have reconnected by now. A job
  // still running stops at its next check, so a move never ends mid-file.
  // A request still being served may be waiting to run on this thread: keep
  // the messages flowing until the server has stopped, or both would wait forever.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    ondaria::stop_jobs_before_exit();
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
