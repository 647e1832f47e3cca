#pragma once
// The page in a WebView2 control filling a window of ours: creates the
// environment and the controller, makes the view the program's own (settings,
// no navigation away from the bridge's origin, no new windows, no downloads,
// no permissions), and keeps it fitted to the window. Everything runs on the
// window's thread, which must pump messages for the runtime's callbacks.
#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/win32/main_window.hpp"

namespace ondaria {

struct WebView2HostOptions {
  std::wstring page_url;  // http://127.0.0.1:PORT/#key=HEX
  bool dev_tools = false;
  // A link the page opens in a new window (the product's web site): handed
  // to the user's browser. Only http and https addresses reach it.
  std::function<void(const std::wstring& uri)> open_outside;
  // Creation failed after the runtime was found; the text says why.
  std::function<void(const std::string& text)> failed;
  // The runtime answered, late, that it is not installed after all.
  std::function<void()> no_runtime;
};

// Starts creating an environment and calls the handler when done.
using EnvironmentCreator = std::function<HRESULT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;

class WebView2Host : public WindowContent {
 public:
  WebView2Host(HWND parent, WebView2HostOptions options);
  // Closes the view and lets go of every runtime object and handler.
  ~WebView2Host() override;
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // The answer of the creator's call; the rest follows on the message loop.
  HRESULT start(const EnvironmentCreator& create);
  // True once the page has been asked for.
  bool ready() const;
  // Fills the parent's client area (on WM_SIZE).
  void fit() override;
  // The parent moved: the view's pop-ups follow it.
  void parent_moved() override;
  // The parent was activated: the keyboard goes to the page.
  void focus() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The page's origin, "http://127.0.0.1:PORT", from its address.
std::wstring origin_of(const std::wstring& url);
// True when `uri` is on `origin` (the same scheme, host and port).
bool on_origin(const std::wstring& uri, const std::wstring& origin);
// True for the addresses handed to the user's browser.
bool opens_outside(const std::wstring& uri);

}  // namespace ondaria
