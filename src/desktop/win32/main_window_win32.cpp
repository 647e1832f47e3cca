#include "desktop/win32/main_window.hpp"

#include <commctrl.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "desktop/win32/dpi.hpp"
#include "desktop/win32/proc_address.hpp"

namespace ondaria {
namespace {

constexpr wchar_t kClassName[] = L"OndariaWindow";
constexpr wchar_t kTitle[] = L"Ondaria";
constexpr wchar_t kCloseWhileBusy[] =
    L"Hay una operaci\u00f3n en curso. Si cierras Ondaria se detendr\u00e1. \u00bfCerrar de todos modos?";
// The application's icon group in the program's resources.
constexpr WORD kIconGroup = 32512;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// Posted by the wind-down's thread once it is over.
constexpr UINT kWoundDown = WM_APP + 10;
constexpr int kCloseButton = 100;
// How often the open question looks whether the job has ended (the task
// dialog's own timer ticks at this pace too).
constexpr UINT kJobEndCheckMs = 200;
constexpr UINT_PTR kJobEndTimer = 1;

HICON program_icon(int width, int height) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON, width, height, LR_SHARED));
}

bool register_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;  // replaced per window once it is created
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kClassName;
    window_class.hIcon = program_icon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    window_class.hIconSm = program_icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

// The window's own icons, at the sizes its DPI asks for.
void set_icons(HWND window) {
  const UINT dpi = dpi_of(window);
  if (HICON big = program_icon(metric_at(SM_CXICON, dpi), metric_at(SM_CYICON, dpi)))
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (HICON small = program_icon(metric_at(SM_CXSMICON, dpi), metric_at(SM_CYSMICON, dpi)))
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// 1180 x 860 inside at the window's DPI, centred on the work area of its screen.
void place(HWND window) {
  const UINT dpi = dpi_of(window);
  const SIZE frame =
      frame_for_client(scaled(kMainWindowWidth, dpi), scaled(kMainWindowHeight, dpi), kStyle, kExStyle, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // On a screen too small for it, the top left corner stays on the screen.
  const int left = work.left + std::max<int>(0, (work.right - work.left - frame.cx) / 2);
  const int top = work.top + std::max<int>(0, (work.bottom - work.top - frame.cy) / 2);
  SetWindowPos(window, nullptr, left, top, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The question being asked on this thread, for the message box's timer,
// which carries no context of its own.
thread_local const std::function<bool()>* asked_while_busy = nullptr;
thread_local HWND asked_owner = nullptr;

// The message box the window owns, if it is showing one.
HWND owned_dialog(HWND owner) {
  struct Search {
    HWND owner, found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (GetWindow(window, GW_OWNER) == s.owner && std::wstring_view(name) == L"#32770") s.found = window;
        return s.found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void CALLBACK look_for_job_end(HWND, UINT, UINT_PTR, DWORD) {
  if (!asked_while_busy || !*asked_while_busy || (*asked_while_busy)()) return;
  // OK stands for "Cerrar" in the plain box.
  if (HWND box = owned_dialog(asked_owner)) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

HRESULT CALLBACK on_task_dialog(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  const auto& still_busy = *reinterpret_cast<const std::function<bool()>*>(data);
  if (notification == TDN_TIMER && still_busy && !still_busy()) SendMessageW(dialog, TDM_CLICK_BUTTON, kCloseButton, 0);
  return S_OK;
}

}  // namespace

bool ask_close_while_busy(HWND owner, const std::function<bool()>& still_busy) {
  using Show = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // comctl32 6 has it (the program's manifest asks for that version); an
  // older one gets the plain box, its OK standing for "Cerrar".
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  const auto show = proc_address<Show>(controls, "TaskDialogIndirect");
  if (show) {
    const TASKDIALOG_BUTTON buttons[] = {{IDCANCEL, L"Cancelar"}, {kCloseButton, L"Cerrar"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // The timer ticks about every 200 ms; each tick looks whether the job ended.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_CALLBACK_TIMER;
    config.pszWindowTitle = kTitle;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = kCloseWhileBusy;
    config.cButtons = 2;
    config.pButtons = buttons;
    // Enter keeps the window: cutting a job short takes a deliberate choice.
    config.nDefaultButton = IDCANCEL;
    config.pfCallback = on_task_dialog;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&still_busy);
    int pressed = IDCANCEL;
    if (SUCCEEDED(show(&config, &pressed, nullptr, nullptr))) return pressed == kCloseButton;
  }
  return ask_close_in_message_box(owner, still_busy);
}

bool ask_close_in_message_box(HWND owner, const std::function<bool()>& still_busy) {
  // The box's own loop dispatches the ticks of the owner's timer (disabled
  // windows still get them) to `look_for_job_end`.
  const auto* outer_question = std::exchange(asked_while_busy, &still_busy);
  const HWND outer_owner = std::exchange(asked_owner, owner);
  const UINT_PTR timer = SetTimer(owner, kJobEndTimer, kJobEndCheckMs, look_for_job_end);
  const int answer = MessageBoxW(owner, kCloseWhileBusy, kTitle, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING);
  if (timer) KillTimer(owner, owner ? kJobEndTimer : timer);
  asked_while_busy = outer_question;
  asked_owner = outer_owner;
  return answer == IDOK;
}

MainWindow* MainWindow::create(WindowCloseGuard guard, std::function<void()> destroyed) {
  if (!register_class()) return nullptr;
  HWND window = CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return nullptr;
  // Lives as long as the window; deleted when it is destroyed.
  auto* self = new MainWindow(std::move(guard), std::move(destroyed));
  self->window_ = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
  set_icons(window);
  place(window);
  return self;
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_DESTROY) {
    // The view goes while its window is still there to close it in.
    self->view_ = nullptr;
    if (auto destroyed = std::move(self->destroyed_)) destroyed();
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete self;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      const UINT dpi = dpi_of(window_);
      const SIZE least = frame_for_client(scaled(kMainWindowMinWidth, dpi), scaled(kMainWindowMinHeight, dpi), kStyle,
                                          kExStyle, dpi);
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_SIZE:
      if (view_) view_->fit();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (view_) view_->parent_moved();
      break;
    case WM_ACTIVATE: {
      const LRESULT answer = DefWindowProcW(window_, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && view_) view_->focus();
      return answer;
    }
    case WM_DPICHANGED: {
      // The system's own suggestion keeps the window's logical size.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      set_icons(window_);
      return 0;
    }
    case WM_CLOSE:
      close();
      return 0;
    case kWoundDown:
      DestroyWindow(window_);
      return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// With nothing busy the window goes at once. Otherwise the user is asked;
// "Cerrar" hides the window and it goes once the wind-down has returned.
void MainWindow::close() {
  if (asking_ || winding_down_) return;
  if (!guard_.busy || !guard_.busy()) {
    DestroyWindow(window_);
    return;
  }
  asking_ = true;
  // A job that ends while the question is open takes the question with it,
  // and the window closes as the user asked.
  const bool close_anyway = ask_close_while_busy(window_, guard_.busy);
  asking_ = false;
  if (!close_anyway) return;
  winding_down_ = true;
  ShowWindow(window_, SW_HIDE);
  // Off this thread: requests still being served may need it meanwhile.
  std::thread([wind_down = guard_.wind_down, window = window_] {
    if (wind_down) wind_down();
    PostMessageW(window, kWoundDown, 0, 0);
  }).detach();
}

}  // namespace ondaria
