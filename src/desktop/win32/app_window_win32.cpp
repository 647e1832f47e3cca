#include <windows.h>

#include <optional>
#include <vector>

#include "desktop/win32/app_window_rules.hpp"
#include "desktop/win32/win32_app_window.hpp"

namespace ondaria {
namespace {

constexpr wchar_t kTitle[] = L"Ondaria";
// The application's icon group in ondaria.rc.
constexpr WORD kIconGroup = 32512;
// A browser busy for longer is left alone until the next look.
constexpr UINT kAnswerWithinMs = 500;

Win32AppWindow* looked_after = nullptr;

BOOL CALLBACK list_window(HWND window, LPARAM into) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  RECT r{};
  GetWindowRect(window, &r);
  reinterpret_cast<std::vector<WindowFacts>*>(into)->push_back(
      {reinterpret_cast<std::uintptr_t>(window), process_id, IsWindowVisible(window) != FALSE,
       GetWindow(window, GW_OWNER) != nullptr, (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0,
       static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)});
  return TRUE;
}

// Loaded once and shared: they stay valid for as long as the process runs,
// which outlasts the window that shows them.
HICON program_icon(int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                       GetSystemMetrics(metric_x), GetSystemMetrics(metric_y), LR_SHARED));
}
HICON big_icon() {
  static const HICON icon = program_icon(SM_CXICON, SM_CYICON);
  return icon;
}
HICON small_icon() {
  static const HICON icon = program_icon(SM_CXSMICON, SM_CYSMICON);
  return icon;
}

// Posted, not sent: a handle needs no copying across processes, and a busy
// browser does not hold this thread up.
void set_icons(HWND window) {
  if (big_icon()) PostMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon()));
  if (small_icon()) PostMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon()));
}

// The browser sets the page's favicon when a page loads; ours goes back.
void keep_icons(HWND window) {
  DWORD_PTR shown = 0;
  if (!SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, kAnswerWithinMs, &shown)) return;
  if (reinterpret_cast<HICON>(shown) != big_icon()) set_icons(window);
}

// The browser titles the window after the page; the window's title is the
// program's name.
void keep_title(HWND window) {
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  if (lstrcmpW(title, kTitle) == 0) return;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTitle), SMTO_ABORTIFHUNG, kAnswerWithinMs,
                      &ignored);
}

// This process is not DPI aware, so the system reports and takes the other
// window's sizes in logical pixels: the minimum applies as it stands.
// The window's frame at the minimum size, or nothing when it is not below it.
std::optional<ScreenRect> grown_frame(HWND window) {
  if (IsIconic(window) || IsZoomed(window)) return std::nullopt;
  RECT outer{}, inner{};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &inner)) return std::nullopt;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return std::nullopt;
  const auto to_rect = [](const RECT& r) {
    return ScreenRect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                      static_cast<int>(r.bottom)};
  };
  return grown_to_minimum(to_rect(outer), static_cast<int>(inner.right - inner.left),
                          static_cast<int>(inner.bottom - inner.top), to_rect(monitor.rcWork));
}

void keep_minimum_size(HWND window) {
  const auto grown = grown_frame(window);
  if (!grown) return;
  SetWindowPos(window, nullptr, grown->left, grown->top, grown->width(), grown->height(),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

// The system's notices of a drag of the window's edge (or of the window),
// sent for every window of the browser's process.
void CALLBACK on_drag(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (!looked_after || window != looked_after->handle() || object != OBJID_WINDOW || child != CHILDID_SELF) return;
  if (event == EVENT_SYSTEM_MOVESIZESTART) looked_after->drag_started();
  if (event == EVENT_SYSTEM_MOVESIZEEND) looked_after->drag_ended();
}

}  // namespace

HWND find_app_window(std::uint32_t process_id) {
  std::vector<WindowFacts> windows;
  EnumWindows(list_window, reinterpret_cast<LPARAM>(&windows));
  const auto chosen = choose_app_window(windows, process_id);
  return chosen ? reinterpret_cast<HWND>(*chosen) : nullptr;
}

Win32AppWindow::Win32AppWindow(HWND window, std::uint32_t process_id) : window_(window), process_id_(process_id) {
  looked_after = this;
  // Out of context: the notices come to this thread's message loop, and no
  // code of ours is loaded into the browser.
  drag_hook_ = SetWinEventHook(EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, nullptr, on_drag, process_id, 0,
                               WINEVENT_OUTOFCONTEXT);
  set_icons(window_);
  keep_title(window_);
  keep_minimum_size(window_);
}

Win32AppWindow::~Win32AppWindow() {
  if (drag_hook_) UnhookWinEvent(drag_hook_);
  looked_after = nullptr;
}

bool Win32AppWindow::exists() const {
  DWORD owner = 0;
  return IsWindow(window_) && GetWindowThreadProcessId(window_, &owner) && owner == process_id_;
}

constexpr int kLooksBeforePuttingBack = 2;

void Win32AppWindow::keep() {
  if (!exists()) return;
  keep_title(window_);
  keep_icons(window_);
  // The notice that a drag began reaches this loop on its own, and on a busy
  // machine it has come after the first smaller sizes: a window is put back
  // only once it has stayed below the minimum, with no drag begun, for two
  // whole ticks.
  small_looks_ = !dragging_ && grown_frame(window_).has_value() ? small_looks_ + 1 : 0;
  if (small_looks_ > kLooksBeforePuttingBack) {
    keep_minimum_size(window_);
    small_looks_ = 0;
  }
}

void Win32AppWindow::drag_started() { dragging_ = true; }

void Win32AppWindow::drag_ended() {
  dragging_ = false;
  if (exists()) keep_minimum_size(window_);
}

}  // namespace ondaria
