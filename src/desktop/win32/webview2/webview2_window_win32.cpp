/*
 * Runs the program's window from creation to its end on the calling thread. run_webview2_window()
 * creates the window, puts a WebView2Host in it, starts the view and pumps messages until the
 * window's callback sets `gone`. Endings other than the user's own closing are recorded in `run`
 * by `end`, which then destroys the window.
 */
#include "desktop/win32/webview2/webview2_window.hpp"

#include <shellapi.h>

#include <memory>

#include "desktop/win32/dpi.hpp"
#include "desktop/win32/webview2/webview2_host.hpp"
#include "desktop/win32/webview2/webview2_runtime.hpp"
#include "platform/error.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {
namespace {

#ifdef NDEBUG
constexpr bool kDevTools = false;
#else
constexpr bool kDevTools = true;
#endif

void open_in_browser(const std::wstring& uri) {
  ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

std::shared_ptr<const WebView2Runtime> find_webview2_runtime() {
  auto runtime = WebView2Runtime::find();
  if (!runtime) return nullptr;
  // Drawn sharp at every scale; the Edge app window's code measures another
  // process's window in logical pixels, so only this path asks for it.
  use_per_monitor_dpi();
  return std::make_shared<const WebView2Runtime>(std::move(*runtime));
}

void leave_webview2_runtime() { measure_in_logical_pixels(); }

WebView2Run run_webview2_window(const WebView2Runtime& runtime, const std::string& page_url, WindowCloseGuard guard,
                                const std::function<void(HWND)>& own_dialogs) {
  WebView2Run run;
  const auto user_data = webview2_user_data_folder();
  if (!user_data) return {WebView2Run::Ending::failed, "no se encontro la carpeta de datos locales del usuario"};

  bool gone = false;
  std::unique_ptr<WebView2Host> view;
  MainWindow* window = MainWindow::create(std::move(guard), [&] {
    // The view goes first, while its handlers can still be removed, and `gone` then stops the loop
    // below.
    view.reset();
    gone = true;
  });
  if (!window) return {WebView2Run::Ending::failed, "no se pudo crear la ventana: " + last_os_error().text};
  const HWND handle = window->handle();
  // Without this call `run` keeps its default ending, `closed`, which is what a window closed by
  // the user returns.
  const auto end = [&](WebView2Run::Ending ending, std::string error) {
    run = {ending, std::move(error)};
    DestroyWindow(handle);
  };

  WebView2HostOptions options;
  options.page_url = to_utf16(page_url);
  options.dev_tools = kDevTools;
  options.open_outside = open_in_browser;
  options.failed = [&](const std::string& text) { end(WebView2Run::Ending::failed, text); };
  options.no_runtime = [&] { end(WebView2Run::Ending::no_runtime, {}); };
  view = std::make_unique<WebView2Host>(handle, std::move(options));
  // The window is told of its content before the view starts, so sizes and moves reach it from the
  // beginning.
  window->host(view.get());

  const HRESULT started = view->start([&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    return runtime.create_environment(*user_data, done);
  });
  // A refusal returned directly has not reached the callbacks above, so it is sorted here into the
  // same two endings.
  if (FAILED(started)) {
    end(means_no_runtime(started) ? WebView2Run::Ending::no_runtime : WebView2Run::Ending::failed,
        "no se pudo preparar la vista web: " + os_error(static_cast<int>(started)).text);
    return run;
  }
  // A runtime that answered at once, and badly, has taken the window already.
  if (gone) return run;
  own_dialogs(handle);
  window->show();

  MSG msg;
  // `gone` is tested first, so the loop does not wait for another message once the window is
  // destroyed; GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end it.
  while (!gone && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The handle is dead by now, so dialogs must no longer be owned by it.
  own_dialogs(nullptr);
  return run;
}

}  // namespace ondaria
