#pragma once
// The browser's app window, looked after from outside: the browser owns it,
// so what the window should be (its title, its icon, its minimum size) is
// put back whenever the browser or the user changed it. Windows only.
#include <cstdint>

struct HWND__;
struct HWINEVENTHOOK__;

namespace ondaria {

// The app window the process `process_id` shows now, or null.
HWND__* find_app_window(std::uint32_t process_id);

class Win32AppWindow {
 public:
  // Sets the title, the icon and the size at once. One at a time: the
  // system's move and size notices carry no context to tell two apart.
  Win32AppWindow(HWND__* window, std::uint32_t process_id);
  ~Win32AppWindow();
  Win32AppWindow(const Win32AppWindow&) = delete;
  Win32AppWindow& operator=(const Win32AppWindow&) = delete;

  HWND__* handle() const { return window_; }
  // False once the browser has destroyed it (the user closed it), even if
  // the system has handed its handle to another window since.
  bool exists() const;
  // Puts back the title and the icon the browser replaced, and the minimum
  // size once the window has stayed smaller for a while with no drag of an
  // edge begun.
  void keep();
  // The end of a drag: the minimum size is put back at once.
  void drag_started();
  void drag_ended();

 private:
  HWND__* window_;
  std::uint32_t process_id_;
  HWINEVENTHOOK__* drag_hook_ = nullptr;
  bool dragging_ = false;
  int small_looks_ = 0;  // looks in a row that found it below the minimum
};

}  // namespace ondaria
