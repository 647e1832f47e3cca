/*
 * Creates the web view in two asynchronous steps, then answers what the page tries to do. start()
 * passes on a handler whose answer reaches environment_ready(); that asks for a controller, and
 * controller_ready() applies the settings, adds the event handlers and navigates. These steps
 * share one State, which the host owns and the creation handlers hold weakly, so an answer that
 * comes after the host is gone finds nothing to act on. Failing or closing sets `ended`, which is
 * final.
 */
#include "desktop/win32/webview2/webview2_host.hpp"

#include <utility>

#include "desktop/win32/webview2/com_handler.hpp"
#include "desktop/win32/webview2/com_ptr.hpp"
#include "desktop/win32/webview2/webview2_runtime.hpp"
#include "desktop/win32/webview2/webview2_settings.hpp"
#include "platform/error.hpp"

namespace ondaria {
namespace {

using EnvironmentDone = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                   ICoreWebView2Environment*>;
using ControllerDone = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  ICoreWebView2Controller*>;
using NavigationStarting = ComHandler<ICoreWebView2NavigationStartingEventHandler,
                                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = ComHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                      IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>;
using DownloadStarting = ComHandler<ICoreWebView2DownloadStartingEventHandler,
                                    IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2DownloadStartingEventArgs*>;
using PermissionRequested = ComHandler<ICoreWebView2PermissionRequestedEventHandler,
                                       IID_ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                       ICoreWebView2PermissionRequestedEventArgs*>;

std::string failure(const char* what, HRESULT hr) { return std::string(what) + ": " + os_error(static_cast<int>(hr)).text; }

// A string the runtime handed out, given back once read.
std::wstring take(LPWSTR text) {
  std::wstring result = text ? text : L"";
  if (text) CoTaskMemFree(text);
  return result;
}

bool starts_with_ascii_nocase(const std::wstring& text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::wstring origin_of(const std::wstring& url) {
  const std::size_t authority = url.find(L"//");
  if (authority == std::wstring::npos) return url;
  const std::size_t end = url.find_first_of(L"/?#", authority + 2);
  return url.substr(0, end);
}

// An exact, case-sensitive prefix match, then a look at the one character that follows; the size
// test comes first, so that character is read only when there is one.
bool on_origin(const std::wstring& uri, const std::wstring& origin) {
  if (uri.size() < origin.size() || uri.compare(0, origin.size(), origin) != 0) return false;
  // "http://127.0.0.1:4000" must not pass for "http://127.0.0.1:40001".
  return uri.size() == origin.size() || uri[origin.size()] == L'/' || uri[origin.size()] == L'?' ||
         uri[origin.size()] == L'#';
}

// Wants the two slashes as well as the scheme, so "mailto:" and "file:" addresses are turned down,
// and so is an empty string.
bool opens_outside(const std::wstring& uri) {
  return starts_with_ascii_nocase(uri, L"https://") || starts_with_ascii_nocase(uri, L"http://");
}

// Kept apart from the host so that creation handlers can watch it weakly. A handler that locks it
// keeps it alive for the length of the call, which matters because a failure callback may destroy
// the host in the middle of it.
struct WebView2Host::State {
  HWND parent = nullptr;
  WebView2HostOptions options;
  std::wstring origin;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  EventRegistrationToken navigation{}, new_window{}, download{}, permission{};
  bool download_added = false;
  bool ended = false;  // failed, or closed: no callback goes further

  // Reports once. `ended` is set before the callback runs, because the callback may destroy the
  // host and so lead into close().
  void fail(const std::string& text) {
    if (ended) return;
    ended = true;
    if (options.failed) options.failed(text);
  }

  // Does nothing until there is a controller; controller_ready() calls it then, which makes up for
  // sizes that came earlier.
  void fit() {
    if (!controller) return;
    RECT bounds{};
    GetClientRect(parent, &bounds);
    controller->put_Bounds(bounds);
  }

  // Answers S_OK on each path: the owner hears of errors through fail() or no_runtime, not through
  // the runtime.
  HRESULT environment_ready(HRESULT answer, ICoreWebView2Environment* created, std::weak_ptr<State> self) {
    if (ended) return S_OK;
    // Tested before the general check, since this answer is a failed HRESULT too and would
    // otherwise be reported as an error.
    if (means_no_runtime(answer)) {
      ended = true;
      if (options.no_runtime) options.no_runtime();
      return S_OK;
    }
    if (FAILED(answer) || !created) return fail(failure("no se pudo preparar la vista web", answer)), S_OK;
    // `created` is only lent for the call, so the ComPtr takes a reference of its own.
    environment = ComPtr<ICoreWebView2Environment>(created);
    // adopt() takes over the reference make() returns; the plain constructor would add another and
    // the handler would never be freed.
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
        ControllerDone::make([self](HRESULT hr, ICoreWebView2Controller* made) {
          if (auto state = self.lock()) state->controller_ready(hr, made);
          return S_OK;
        }));
    const HRESULT hr = environment->CreateCoreWebView2Controller(parent, done.get());
    if (FAILED(hr)) fail(failure("no se pudo crear la vista web", hr));
    return S_OK;
  }

  // Settings and event handlers go in before Navigate(), so that the very first page load is
  // already held to them.
  void controller_ready(HRESULT answer, ICoreWebView2Controller* made) {
    if (ended) {
      // Closed while it was being made: it goes at once.
      if (made) made->Close();
      return;
    }
    if (FAILED(answer) || !made) return fail(failure("no se pudo crear la vista web", answer));
    controller = ComPtr<ICoreWebView2Controller>(made);
    if (FAILED(controller->get_CoreWebView2(view.out())) || !view)
      return fail(failure("no se pudo crear la vista web", E_NOINTERFACE));

    ComPtr<ICoreWebView2Settings> settings;
    // Settings are best effort and the page opens without them, whereas a failure in listen() ends
    // the attempt.
    if (SUCCEEDED(view->get_Settings(settings.out())) && settings) apply_page_settings(settings.get(), options.dev_tools);
    refuse_external_drops(controller.get());
    if (HRESULT hr = listen(); FAILED(hr)) return fail(failure("no se pudo preparar la vista web", hr));

    fit();
    controller->put_IsVisible(TRUE);
    if (HRESULT hr = view->Navigate(options.page_url.c_str()); FAILED(hr))
      return fail(failure("no se pudo abrir la pagina", hr));
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // The view's events, each answered here; a handler lives as long as the
  // view holds it (until it is removed).
  HRESULT listen() {
    // Capturing `own` copies the string and not the reference, so the handler does not depend on
    // State.
    const std::wstring& own = origin;
    auto navigation_handler = ComPtr<ICoreWebView2NavigationStartingEventHandler>::adopt(
        NavigationStarting::make([own](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          // The window only ever shows the bridge's page.
          if (FAILED(args->get_Uri(&uri)) || !on_origin(take(uri), own)) args->put_Cancel(TRUE);
          return S_OK;
        }));
    HRESULT hr = view->add_NavigationStarting(navigation_handler.get(), &navigation);
    if (FAILED(hr)) return hr;

    auto open = options.open_outside;
    auto new_window_handler = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>::adopt(
        NewWindowRequested::make([open](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Handled with no window given: the runtime opens none.
          args->put_Handled(TRUE);
          LPWSTR uri = nullptr;
          if (SUCCEEDED(args->get_Uri(&uri))) {
            const std::wstring target = take(uri);
            // An address that is neither http nor https is dropped: no window and no browser.
            if (open && opens_outside(target)) open(target);
          }
          return S_OK;
        }));
    hr = view->add_NewWindowRequested(new_window_handler.get(), &new_window);
    if (FAILED(hr)) return hr;

    auto permission_handler = ComPtr<ICoreWebView2PermissionRequestedEventHandler>::adopt(
        PermissionRequested::make([](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          return S_OK;
        }));
    hr = view->add_PermissionRequested(permission_handler.get(), &permission);
    if (FAILED(hr)) return hr;

    // Older runtimes have no download event; they have no page of ours that
    // downloads either.
    if (auto v4 = view.as<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
      auto download_handler = ComPtr<ICoreWebView2DownloadStartingEventHandler>::adopt(
          DownloadStarting::make([](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            // Cancel stops the transfer; Handled keeps the runtime's own download display from
            // appearing.
            args->put_Cancel(TRUE);
            args->put_Handled(TRUE);
            return S_OK;
          }));
      hr = v4->add_DownloadStarting(download_handler.get(), &download);
      if (FAILED(hr)) return hr;
      // Set only after the add succeeded, so close() removes this handler only where there is one.
      download_added = true;
    }
    return S_OK;
  }

  // Removes the handlers while the view is still held, closes the controller, and only then gives
  // the references back. It can run inside fail(), when the owner's callback destroys the window,
  // so code after a fail() call must not use the view or the controller.
  void close() {
    ended = true;
    if (view) {
      view->remove_NavigationStarting(navigation);
      view->remove_NewWindowRequested(new_window);
      view->remove_PermissionRequested(permission);
      if (download_added)
        if (auto v4 = view.as<ICoreWebView2_4>(IID_ICoreWebView2_4)) v4->remove_DownloadStarting(download);
    }
    if (controller) controller->Close();
    view.reset();
    controller.reset();
    environment.reset();
  }
};

WebView2Host::WebView2Host(HWND parent, WebView2HostOptions options)
    : state_(std::make_shared<State>()) {
  state_->parent = parent;
  // Read before the move below takes page_url away.
  state_->origin = origin_of(options.page_url);
  state_->options = std::move(options);
}

WebView2Host::~WebView2Host() { state_->close(); }

// A failure returned here has not gone through options.failed, so the caller must handle it. No
// member is touched after create(), since an answer given at once may already have destroyed the
// host.
HRESULT WebView2Host::start(const EnvironmentCreator& create) {
  // Weak, so that a handler the runtime still holds cannot keep State alive after the host.
  std::weak_ptr<State> self = state_;
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
      EnvironmentDone::make([self](HRESULT hr, ICoreWebView2Environment* environment) {
        if (auto state = self.lock()) return state->environment_ready(hr, environment, self);
        return S_OK;
      }));
  return create(done.get());
}

bool WebView2Host::ready() const { return state_->view && !state_->ended; }

void WebView2Host::fit() { state_->fit(); }

void WebView2Host::parent_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void WebView2Host::focus() {
  if (state_->controller) state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace ondaria
