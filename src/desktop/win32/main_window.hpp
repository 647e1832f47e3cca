#pragma once
// The program's one top-level window on Windows: titled "Ondaria", the
// program's icons, 1180 x 860 inside and never less than 980 x 700 (logical
// pixels, scaled by the window's DPI), centred on its screen. It hosts the
// page's view, keeps it fitted, and asks before a close would cut a job off.
// Windows only; the WebView2 view in it is desktop/win32/webview2's.
#include <windows.h>

#include <functional>

namespace ondaria {

// What the window shows, filling its client area.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  // Fills the window's client area (after WM_SIZE).
  virtual void fit() = 0;
  // The window moved: the content's pop-ups follow it.
  virtual void parent_moved() = 0;
  // The window was activated: the keyboard goes to the content.
  virtual void focus() = 0;
};

inline constexpr int kMainWindowWidth = 1180;
inline constexpr int kMainWindowHeight = 860;
inline constexpr int kMainWindowMinWidth = 980;
inline constexpr int kMainWindowMinHeight = 700;

// What closing the window does while work is under way.
struct WindowCloseGuard {
  // True while closing would cut work off: the user is asked first.
  std::function<bool()> busy;
  // Runs on a thread of its own once the user chose to close anyway, the
  // window already hidden; the window goes when it returns.
  std::function<void()> wind_down;
};

class MainWindow {
 public:
  // Creates the window, hidden; nothing on failure (GetLastError says why).
  // `destroyed` runs as the window is destroyed, however it went.
  static MainWindow* create(WindowCloseGuard guard, std::function<void()> destroyed);

  HWND handle() const { return window_; }
  // What it keeps fitted, focused and told of moves; null for nothing.
  void host(WindowContent* content) { view_ = content; }
  void show();

 private:
  MainWindow(WindowCloseGuard guard, std::function<void()> destroyed)
      : guard_(std::move(guard)), destroyed_(std::move(destroyed)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void close();

  HWND window_ = nullptr;
  WindowContent* view_ = nullptr;
  WindowCloseGuard guard_;
  std::function<void()> destroyed_;
  bool asking_ = false;
  bool winding_down_ = false;
};

// "Hay una operación en curso..." with "Cancelar" (the default) and
// "Cerrar"; true for "Cerrar". Modal to `owner`. While it is open,
// `still_busy` is asked every 200 ms; once it says false there is nothing
// left to ask about, and the question goes as if "Cerrar" had been chosen.
bool ask_close_while_busy(HWND owner, const std::function<bool()>& still_busy);
// The same question in the plain message box (OK standing for "Cerrar"),
// for a system without the task dialog.
bool ask_close_in_message_box(HWND owner, const std::function<bool()>& still_busy);

}  // namespace ondaria
