// Built in place of the WebView2 window where its SDK was not at hand: the
// program then always shows the page in the Edge app window.
#include "desktop/win32/webview2/webview2_window.hpp"

namespace ondaria {

class WebView2Runtime {};

std::shared_ptr<const WebView2Runtime> find_webview2_runtime() { return nullptr; }

void leave_webview2_runtime() {}

WebView2Run run_webview2_window(const WebView2Runtime&, const std::string&, WindowCloseGuard,
                                const std::function<void(HWND)>&) {
  return {WebView2Run::Ending::no_runtime, {}};
}

}  // namespace ondaria
