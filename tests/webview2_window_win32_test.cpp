// The WebView2 window's own logic against the SDK's real interfaces, with
// fakes standing in for the runtime (Wine has none): the creation sequence,
// every setting by the interface version that carries it, the refusals of
// navigation, new windows, downloads and permissions, the view following a
// real window's size, the window's minimum size, title and icons, the close
// question while a job runs, and every reference given back at the end.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop/win32/webview2/com_ptr.hpp"
#include "desktop/win32/dpi.hpp"
#include "desktop/win32/main_window.hpp"
#include "desktop/win32/webview2/webview2_host.hpp"
#include "support/webview2_unimplemented.hpp"

namespace ondaria {
namespace {

using namespace testing_support;

// IUnknown with a real count, answering only the IIDs it is given (the
// versions an older or newer runtime would have).
template <class Base>
class Fake : public Base {
 public:
  explicit Fake(std::vector<IID> answers) : answers_(std::move(answers)) {}
  virtual ~Fake() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<Base*>(this);
    } else {
      for (const IID& answer : answers_)
        if (IsEqualIID(iid, answer)) *out = static_cast<Base*>(this);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Never deleted here: the test owns every fake and reads its count last.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;  // the test's own

 private:
  std::vector<IID> answers_;
};

// A handler the view was given: held until it is removed, when the view's
// release must be the last one.
template <class Handler>
struct Held {
  Handler* handler = nullptr;
  ULONG left_on_remove = 99;
  void add(Handler* h) {
    handler = h;
    handler->AddRef();
  }
  void remove() {
    if (handler) left_on_remove = handler->Release();
    handler = nullptr;
  }
};

class FakeSettings : public Fake<UnimplementedICoreWebView2Settings6> {
 public:
  using Fake::Fake;
  std::map<std::string, BOOL> set;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return record("zoom", v); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override { return record("context_menus", v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return record("status_bar", v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return record("dev_tools", v); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override { return record("host_objects", v); }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override { return record("accelerator_keys", v); }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override { return record("autofill", v); }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) override { return record("password_autosave", v); }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL v) override { return record("pinch_zoom", v); }
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL v) override { return record("swipe_navigation", v); }

 private:
  HRESULT record(const char* name, BOOL value) {
    set[name] = value;
    return S_OK;
  }
};

class FakeView : public Fake<UnimplementedICoreWebView2_4> {
 public:
  FakeView(std::vector<IID> answers, FakeSettings& settings) : Fake(std::move(answers)), settings_(settings) {}
  Held<ICoreWebView2NavigationStartingEventHandler> navigation;
  Held<ICoreWebView2NewWindowRequestedEventHandler> new_window;
  Held<ICoreWebView2PermissionRequestedEventHandler> permission;
  Held<ICoreWebView2DownloadStartingEventHandler> download;
  std::vector<std::wstring> navigated;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    settings_.AddRef();
    *out = &settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.push_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(navigation, h, token, 1);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return remove(navigation, token, 1);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(new_window, h, token, 2);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return remove(new_window, token, 2);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    return add(permission, h, token, 3);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    return remove(permission, token, 3);
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                 EventRegistrationToken* token) override {
    return add(download, h, token, 4);
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
    return remove(download, token, 4);
  }

 private:
  template <class H>
  HRESULT add(Held<H>& held, H* handler, EventRegistrationToken* token, __int64 value) {
    if (held.handler) return E_UNEXPECTED;  // the host adds each once
    held.add(handler);
    token->value = value;
    return S_OK;
  }
  template <class H>
  HRESULT remove(Held<H>& held, EventRegistrationToken token, __int64 value) {
    if (token.value != value) return E_INVALIDARG;
    held.remove();
    return S_OK;
  }
  FakeSettings& settings_;
};

class FakeController : public Fake<UnimplementedICoreWebView2Controller4> {
 public:
  FakeController(std::vector<IID> answers, FakeView& view) : Fake(std::move(answers)), view_(view) {}
  std::vector<RECT> bounds;
  int moves = 0, focus_moves = 0, closes = 0;
  std::map<std::string, BOOL> set;

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    view_.AddRef();
    *out = &view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    bounds.push_back(r);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    set["visible"] = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) override {
    set["external_drop"] = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closes;
    return S_OK;
  }

 private:
  FakeView& view_;
};

class FakeEnvironment : public Fake<UnimplementedICoreWebView2Environment> {
 public:
  using Fake::Fake;
  HWND parent = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done = nullptr;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    parent = window;
    done = handler;
    done->AddRef();
    return S_OK;
  }
};

LPWSTR runtime_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

class FakeNavigation : public Fake<UnimplementedICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigation(std::wstring uri) : Fake({IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = runtime_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel = v;
    return S_OK;
  }

 private:
  std::wstring uri_;
};

class FakeNewWindow : public Fake<UnimplementedICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit FakeNewWindow(std::wstring uri) : Fake({IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
  BOOL handled = FALSE;
  bool window_given = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = runtime_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    window_given = true;
    return S_OK;
  }

 private:
  std::wstring uri_;
};

class FakeDownload : public Fake<UnimplementedICoreWebView2DownloadStartingEventArgs> {
 public:
  FakeDownload() : Fake({IID_ICoreWebView2DownloadStartingEventArgs}) {}
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
};

class FakePermission : public Fake<UnimplementedICoreWebView2PermissionRequestedEventArgs> {
 public:
  FakePermission() : Fake({IID_ICoreWebView2PermissionRequestedEventArgs}) {}
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE v) override {
    state = v;
    return S_OK;
  }
};

constexpr wchar_t kPage[] = L"http://127.0.0.1:4000/#key=00ff";

std::vector<IID> settings_up_to(int version) {
  const IID all[] = {IID_ICoreWebView2Settings,  IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3,
                     IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6};
  return {all, all + version};
}

// The runtime's side of one window, as old or new as asked for.
struct FakeRuntime {
  FakeSettings settings;
  FakeView view;
  FakeController controller;
  FakeEnvironment environment{{IID_ICoreWebView2Environment}};
  FakeRuntime(int settings_version, bool view4, bool controller4)
      : settings(settings_up_to(settings_version)),
        view(view4 ? std::vector<IID>{IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4}
                   : std::vector<IID>{IID_ICoreWebView2},
             settings),
        controller(controller4 ? std::vector<IID>{IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2,
                                                  IID_ICoreWebView2Controller3, IID_ICoreWebView2Controller4}
                               : std::vector<IID>{IID_ICoreWebView2Controller},
                   view) {}

  // Runs the host's creation sequence through these fakes to the end.
  void create(WebView2Host& host, HWND window) {
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environment_done = nullptr;
    const HRESULT started = host.start([&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
      environment_done = done;
      done->AddRef();
      return S_OK;
    });
    ASSERT_EQ(started, S_OK);
    ASSERT_NE(environment_done, nullptr);
    EXPECT_FALSE(host.ready());
    environment_done->Invoke(S_OK, &environment);
    EXPECT_EQ(environment_done->Release(), 0u) << "the host kept its environment handler";
    ASSERT_NE(environment.done, nullptr) << "no controller asked for";
    EXPECT_EQ(environment.parent, window);
    environment.done->Invoke(S_OK, &controller);
    EXPECT_EQ(environment.done->Release(), 0u) << "the host kept its controller handler";
    environment.done = nullptr;
  }
};

struct Window {
  MainWindow* window = nullptr;
  bool destroyed = false;
  std::atomic<int> wound_down{0};
  // Set from the thread that answers the question as well.
  std::atomic<bool> busy{false};
  Window() {
    window = MainWindow::create({[this] { return busy.load(); }, [this] { ++wound_down; }},
                                [this] { destroyed = true; });
  }
  ~Window() {
    if (!destroyed) DestroyWindow(window->handle());
  }
  HWND handle() const { return window->handle(); }
};

void pump_until(const std::function<bool()>& done, DWORD limit_ms = 5000) {
  const ULONGLONG until = GetTickCount64() + limit_ms;
  while (!done() && GetTickCount64() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

SIZE client_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

TEST(WebView2Window, CreatesTheViewAsTheProgramsOwnAndGivesEverythingBack) {
  FakeRuntime runtime(6, true, true);
  std::vector<std::wstring> opened_outside;
  std::vector<std::string> failures;
  {
    Window window;
    ASSERT_NE(window.window, nullptr);
    WebView2HostOptions options;
    options.page_url = kPage;
    options.open_outside = [&](const std::wstring& uri) { opened_outside.push_back(uri); };
    options.failed = [&](const std::string& text) { failures.push_back(text); };
    WebView2Host host(window.handle(), options);
    window.window->host(&host);
    runtime.create(host, window.handle());
    EXPECT_TRUE(host.ready());
    EXPECT_TRUE(failures.empty()) << failures.front();

    const std::map<std::string, BOOL> expected = {
        {"zoom", FALSE},         {"context_menus", FALSE},    {"status_bar", FALSE},
        {"dev_tools", FALSE},    {"host_objects", FALSE},     {"accelerator_keys", FALSE},
        {"autofill", FALSE},     {"password_autosave", FALSE}, {"pinch_zoom", FALSE},
        {"swipe_navigation", FALSE}};
    EXPECT_EQ(runtime.settings.set, expected);
    EXPECT_EQ(runtime.controller.set["external_drop"], FALSE);
    EXPECT_EQ(runtime.controller.set["visible"], TRUE);
    EXPECT_EQ(runtime.view.navigated, std::vector<std::wstring>{kPage});

    // The page's own origin only; a look-alike port or host is elsewhere.
    const std::vector<std::pair<std::wstring, BOOL>> navigations = {
        {L"http://127.0.0.1:4000/", FALSE},
        {L"http://127.0.0.1:4000/#key=00ff", FALSE},
        {L"http://127.0.0.1:4000/index.html?x=1", FALSE},
        {L"http://127.0.0.1:40001/", TRUE},
        {L"http://127.0.0.1:4000.example.com/", TRUE},
        {L"https://ondaria.app/", TRUE},
        {L"file:///C:/Windows/win.ini", TRUE},
        {L"about:blank", TRUE},
    };
    ASSERT_NE(runtime.view.navigation.handler, nullptr);
    for (const auto& [uri, cancelled] : navigations) {
      FakeNavigation args(uri);
      runtime.view.navigation.handler->Invoke(&runtime.view, &args);
      EXPECT_EQ(args.cancel, cancelled) << std::string(uri.begin(), uri.end());
      EXPECT_EQ(args.references, 1u);
    }

    // No window ever opens; web addresses go to the user's browser, nothing else does.
    ASSERT_NE(runtime.view.new_window.handler, nullptr);
    for (const wchar_t* uri : {L"https://ondaria.app", L"HTTP://example.com/x", L"file:///C:/x.txt",
                               L"javascript:alert(1)", L"ms-settings:display"}) {
      FakeNewWindow args(uri);
      runtime.view.new_window.handler->Invoke(&runtime.view, &args);
      EXPECT_EQ(args.handled, TRUE);
      EXPECT_FALSE(args.window_given);
    }
    EXPECT_EQ(opened_outside, (std::vector<std::wstring>{L"https://ondaria.app", L"HTTP://example.com/x"}));

    ASSERT_NE(runtime.view.download.handler, nullptr);
    FakeDownload download;
    runtime.view.download.handler->Invoke(&runtime.view, &download);
    EXPECT_EQ(download.cancel, TRUE);
    ASSERT_NE(runtime.view.permission.handler, nullptr);
    FakePermission permission;
    runtime.view.permission.handler->Invoke(&runtime.view, &permission);
    EXPECT_EQ(permission.state, COREWEBVIEW2_PERMISSION_STATE_DENY);

    // The view fills the real window's client area, whatever size it takes.
    window.window->show();
    for (const SIZE size : {SIZE{1300, 950}, SIZE{1500, 1000}}) {
      SetWindowPos(window.handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
      ASSERT_FALSE(runtime.controller.bounds.empty());
      RECT client{};
      GetClientRect(window.handle(), &client);
      EXPECT_TRUE(EqualRect(&runtime.controller.bounds.back(), &client))
          << runtime.controller.bounds.back().right << "x" << runtime.controller.bounds.back().bottom;
    }
    const int moves = runtime.controller.moves;
    SetWindowPos(window.handle(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_GT(runtime.controller.moves, moves) << "a move of the window was not passed on";
    const int focus_moves = runtime.controller.focus_moves;
    SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_GT(runtime.controller.focus_moves, focus_moves);
    window.window->host(nullptr);
  }
  // The window and the host are gone: every handler removed, the controller
  // closed, and each object back to the test's own reference.
  EXPECT_EQ(runtime.controller.closes, 1);
  EXPECT_EQ(runtime.view.navigation.left_on_remove, 0u);
  EXPECT_EQ(runtime.view.new_window.left_on_remove, 0u);
  EXPECT_EQ(runtime.view.download.left_on_remove, 0u);
  EXPECT_EQ(runtime.view.permission.left_on_remove, 0u);
  EXPECT_EQ(runtime.settings.references, 1u);
  EXPECT_EQ(runtime.view.references, 1u);
  EXPECT_EQ(runtime.controller.references, 1u);
  EXPECT_EQ(runtime.environment.references, 1u);
}

// An older runtime has fewer interface versions: what it lacks is skipped,
// and the window is made all the same.
TEST(WebView2Window, AppliesOnlyTheSettingsTheRuntimesVersionsHave) {
  struct Case {
    int settings_version;
    bool view4, controller4;
    std::vector<std::string> applied;
  };
  const std::vector<std::string> base = {"context_menus", "dev_tools", "host_objects", "status_bar", "zoom"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), base.begin(), base.end());
    std::sort(more.begin(), more.end());
    return more;
  };
  const std::vector<Case> cases = {
      {1, false, false, with({})},
      {3, false, false, with({"accelerator_keys"})},
      {4, true, false, with({"accelerator_keys", "autofill", "password_autosave"})},
      {5, true, true, with({"accelerator_keys", "autofill", "password_autosave", "pinch_zoom"})},
  };
  for (const Case& c : cases) {
    FakeRuntime runtime(c.settings_version, c.view4, c.controller4);
    std::vector<std::string> failures;
    {
      Window window;
      WebView2HostOptions options;
      options.page_url = kPage;
      options.failed = [&](const std::string& text) { failures.push_back(text); };
      WebView2Host host(window.handle(), options);
      runtime.create(host, window.handle());
      EXPECT_TRUE(host.ready()) << c.settings_version;
    }
    std::vector<std::string> applied;
    for (const auto& [name, value] : runtime.settings.set) applied.push_back(name);
    EXPECT_EQ(applied, c.applied) << "settings version " << c.settings_version;
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(runtime.controller.set.count("external_drop"), c.controller4 ? 1u : 0u);
    EXPECT_EQ(runtime.view.download.handler == nullptr && runtime.view.download.left_on_remove == 99u, !c.view4)
        << "a download handler where the view has no such event";
    EXPECT_EQ(runtime.view.references, 1u);
    EXPECT_EQ(runtime.controller.references, 1u);
    EXPECT_EQ(runtime.settings.references, 1u);
  }
}

// A failure after the runtime was found is reported once, with its reason;
// "not installed" is told apart, for the Edge app window to take over.
TEST(WebView2Window, ReportsCreationFailuresAndAMissingRuntime) {
  struct Case {
    HRESULT environment, controller;
    bool failed, no_runtime;
  };
  const std::vector<Case> cases = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, false, true},
      {E_ACCESSDENIED, S_OK, true, false},
      {S_OK, E_OUTOFMEMORY, true, false},
  };
  for (const Case& c : cases) {
    FakeRuntime runtime(6, true, true);
    std::vector<std::string> failures;
    int no_runtime = 0;
    {
      Window window;
      WebView2HostOptions options;
      options.page_url = kPage;
      options.failed = [&](const std::string& text) { failures.push_back(text); };
      options.no_runtime = [&] { ++no_runtime; };
      WebView2Host host(window.handle(), options);
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done = nullptr;
      host.start([&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* d) {
        done = d;
        d->AddRef();
        return S_OK;
      });
      done->Invoke(c.environment, SUCCEEDED(c.environment) ? &runtime.environment : nullptr);
      EXPECT_EQ(done->Release(), 0u);
      if (runtime.environment.done) {
        runtime.environment.done->Invoke(c.controller, nullptr);
        EXPECT_EQ(runtime.environment.done->Release(), 0u);
      }
      EXPECT_FALSE(host.ready());
    }
    EXPECT_EQ(failures.size(), c.failed ? 1u : 0u);
    if (!failures.empty()) {
      const HRESULT cause = FAILED(c.environment) ? c.environment : c.controller;
      EXPECT_NE(failures.front().find("(os error " + std::to_string(static_cast<int>(cause))), std::string::npos)
          << failures.front();
    }
    EXPECT_EQ(no_runtime, c.no_runtime ? 1 : 0);
    EXPECT_EQ(runtime.environment.references, 1u);
  }
}

TEST(WebView2Window, IsTitledWithTheProgramsIconsAndNeverSmallerThanItsMinimum) {
  Window window;
  ASSERT_NE(window.window, nullptr);
  const HWND handle = window.handle();
  wchar_t title[32] = {};
  GetWindowTextW(handle, title, 32);
  EXPECT_STREQ(title, L"Ondaria");
  const auto big = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
  const auto small = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_SMALL, 0));
  EXPECT_NE(big, nullptr);
  EXPECT_NE(small, nullptr);
  EXPECT_NE(big, small);
  EXPECT_NE(GetClassLongPtrW(handle, GCLP_HICON), 0u);
  EXPECT_NE(GetClassLongPtrW(handle, GCLP_HICONSM), 0u);

  const UINT dpi = dpi_of(handle);
  window.window->show();
  // The largest size is the system's own (the screen's): Wine's screen here
  // is smaller than the window's 1180 x 860. The system asks the window for
  // its smallest before every size change.
  MINMAXINFO limits{};
  SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE wanted = frame_for_client(scaled(1180, dpi), scaled(860, dpi), WS_OVERLAPPEDWINDOW, 0, dpi);
  RECT frame{}, work{};
  GetWindowRect(handle, &frame);
  EXPECT_EQ(frame.right - frame.left, std::min<LONG>(wanted.cx, GetSystemMetrics(SM_CXMAXTRACK)));
  EXPECT_EQ(frame.bottom - frame.top, std::min<LONG>(wanted.cy, GetSystemMetrics(SM_CYMAXTRACK)));
  // Centred on the screen's work area (or kept on it where it is too small).
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR(frame.left - work.left, std::max<LONG>(0, (work.right - frame.right)), 1);
  EXPECT_NEAR(frame.top - work.top, std::max<LONG>(0, (work.bottom - frame.bottom)), 1);

  const SIZE least = frame_for_client(scaled(980, dpi), scaled(700, dpi), WS_OVERLAPPEDWINDOW, 0, dpi);
  EXPECT_EQ(limits.ptMinTrackSize.x, least.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, least.cy);
  SetWindowPos(handle, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
  const SIZE shrunk = client_size(handle);
  EXPECT_EQ(shrunk.cx, scaled(980, dpi));
  EXPECT_EQ(shrunk.cy, scaled(700, dpi));
}

// The close question, as shown: its title, text and buttons, as the
// children of the dialog window that holds them.
struct SeenQuestion {
  std::wstring title;
  std::vector<std::wstring> texts;
};

// The question `owner` shows, once it is visible; null if none came within
// the limit. Looked for from a thread other than the window's.
HWND wait_for_question(HWND owner, DWORD limit_ms = 10000) {
  const ULONGLONG until = GetTickCount64() + limit_ms;
  while (GetTickCount64() < until) {
    struct Search {
      HWND owner, found;
    } search{owner, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND w, LPARAM p) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(p);
          if (GetWindow(w, GW_OWNER) == s.owner && IsWindowVisible(w)) s.found = w;
          return s.found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(20);
  }
  return nullptr;
}

// Answers the question the window asks, from another thread, once it shows:
// `button` is IDCANCEL for "Cancelar" or the "Cerrar" button's id.
std::thread answer_question(HWND owner, int button, SeenQuestion& seen) {
  return std::thread([owner, button, &seen] {
    HWND dialog = wait_for_question(owner);
    if (!dialog) return;
    wchar_t text[256] = {};
    GetWindowTextW(dialog, text, 256);
    seen.title = text;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
          wchar_t t[256] = {};
          if (GetWindowTextW(child, t, 256) > 0) reinterpret_cast<SeenQuestion*>(p)->texts.push_back(t);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    SendMessageW(dialog, TDM_CLICK_BUTTON, button, 0);
  });
}

// What became of a question whose job ended while it was open, untouched.
struct JobEndWhileAsking {
  bool shown = false;
  bool gone = false;        // the question window no longer exists
  ULONGLONG gone_after_ms = 0;  // from the job's end
};

// Ends the job once the question shows, then waits (no button pressed) for
// the question to go by itself.
std::thread end_job_while_asking(HWND owner, std::atomic<bool>& busy, JobEndWhileAsking& seen) {
  return std::thread([owner, &busy, &seen] {
    HWND dialog = wait_for_question(owner);
    seen.shown = dialog != nullptr;
    if (!dialog) return;
    // Still open while the job runs: the question is not dismissed on a whim.
    Sleep(600);
    if (!IsWindow(dialog)) return;
    const ULONGLONG ended = GetTickCount64();
    busy = false;
    while (IsWindow(dialog) && GetTickCount64() - ended < 5000) Sleep(10);
    seen.gone = !IsWindow(dialog);
    seen.gone_after_ms = GetTickCount64() - ended;
    // A question that stayed is answered "Cancelar", so the test fails
    // instead of waiting on it for ever.
    if (!seen.gone) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

bool has_text(const SeenQuestion& seen, const std::wstring& text) {
  for (const auto& t : seen.texts)
    if (t.find(text) != std::wstring::npos) return true;
  return false;
}

TEST(WebView2Window, AsksBeforeAClosingCutsAJobOffAndClosesAtOnceOtherwise) {
  {
    Window idle;
    PostMessageW(idle.handle(), WM_CLOSE, 0, 0);
    pump_until([&] { return idle.destroyed; });
    EXPECT_TRUE(idle.destroyed) << "a window with nothing running did not close";
    EXPECT_EQ(idle.wound_down, 0);
  }

  Window window;
  window.busy = true;
  window.window->show();
  // "Cancelar": the window stays, the job goes on.
  SeenQuestion first;
  std::thread cancel = answer_question(window.handle(), IDCANCEL, first);
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  cancel.join();
  EXPECT_EQ(first.title, L"Ondaria");
  EXPECT_TRUE(has_text(first, L"Hay una operaci\u00f3n en curso. Si cierras Ondaria se detendr\u00e1. "
                              L"\u00bfCerrar de todos modos?"));
  EXPECT_TRUE(has_text(first, L"Cancelar"));
  EXPECT_TRUE(has_text(first, L"Cerrar"));
  pump_until([] { return false; }, 200);
  EXPECT_FALSE(window.destroyed);
  EXPECT_TRUE(IsWindowVisible(window.handle()));
  EXPECT_EQ(window.wound_down, 0);

  // "Cerrar": hidden at once, wound down off the window's thread, then gone.
  SeenQuestion second;
  std::thread close = answer_question(window.handle(), 100, second);
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  close.join();
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  pump_until([&] { return window.destroyed; });
  EXPECT_TRUE(window.destroyed);
  EXPECT_EQ(window.wound_down, 1);
}

// The job ends while the question is open: the question goes by itself and
// the window closes as asked, through the same wind-down as "Cerrar".
TEST(WebView2Window, AJobEndingWhileTheCloseQuestionIsOpenTakesTheQuestionAndTheWindow) {
  Window window;
  window.busy = true;
  window.window->show();
  JobEndWhileAsking seen;
  std::thread ender = end_job_while_asking(window.handle(), window.busy, seen);
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  ender.join();
  ASSERT_TRUE(seen.shown) << "no question was asked";
  EXPECT_TRUE(seen.gone) << "the question stayed after the job ended";
  EXPECT_LT(seen.gone_after_ms, 2000u);
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  pump_until([&] { return window.destroyed; });
  EXPECT_TRUE(window.destroyed) << "the window stayed after the question went";
  EXPECT_EQ(window.wound_down, 1);
}

// The plain box (a system without the task dialog) does the same: it goes
// when the job ends and counts as "Cerrar"; while the job runs it stays and
// its "Cancelar" keeps the window.
TEST(WebView2Window, ThePlainCloseQuestionAlsoGoesWhenTheJobEnds) {
  Window window;
  window.window->show();
  const std::function<bool()> still_busy = [&window] { return window.busy.load(); };

  window.busy = true;
  JobEndWhileAsking seen;
  std::thread ender = end_job_while_asking(window.handle(), window.busy, seen);
  EXPECT_TRUE(ask_close_in_message_box(window.handle(), still_busy)) << "the job's end did not count as closing";
  ender.join();
  ASSERT_TRUE(seen.shown) << "no question was asked";
  EXPECT_TRUE(seen.gone);
  EXPECT_LT(seen.gone_after_ms, 2000u);

  window.busy = true;
  std::thread cancel([owner = window.handle()] {
    if (HWND box = wait_for_question(owner)) {
      Sleep(600);  // a few of the box's ticks with the job still running
      PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
  });
  EXPECT_FALSE(ask_close_in_message_box(window.handle(), still_busy));
  cancel.join();
}

TEST(WebView2Window, TellsThePagesOriginFromElsewhere) {
  EXPECT_EQ(origin_of(L"http://127.0.0.1:4000/#key=ab"), L"http://127.0.0.1:4000");
  EXPECT_EQ(origin_of(L"http://127.0.0.1:4000"), L"http://127.0.0.1:4000");
  EXPECT_TRUE(on_origin(L"http://127.0.0.1:4000#x", L"http://127.0.0.1:4000"));
  EXPECT_FALSE(on_origin(L"http://127.0.0.1:400", L"http://127.0.0.1:4000"));
  EXPECT_FALSE(on_origin(L"http://127.0.0.1:4000@evil.example/", L"http://127.0.0.1:4000"));
  EXPECT_TRUE(opens_outside(L"https://ondaria.app"));
  EXPECT_FALSE(opens_outside(L"httpx://ondaria.app"));
  EXPECT_FALSE(opens_outside(L"mailto:hola@ondaria.app"));
}

}  // namespace
}  // namespace ondaria
