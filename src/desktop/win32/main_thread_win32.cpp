#include <windows.h>

#include <cstdlib>

#include "desktop/win32/win32_main_thread.hpp"

namespace ondaria {
namespace {

constexpr UINT kRunWork = WM_APP + 1;
constexpr wchar_t kClassName[] = L"OndariaMainThread";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    (*reinterpret_cast<std::function<void()>*>(lparam))();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Win32MainThread::Win32MainThread() : owner_(std::this_thread::get_id()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  // Without it no command could ever run: a defect of the environment, not a user error.
  if (!window_) std::abort();
}

Win32MainThread::~Win32MainThread() { DestroyWindow(window_); }

void Win32MainThread::hand_over(std::function<void()> work) {
  if (is_current()) {
    work();
    return;
  }
  // SendMessageW waits until the main thread has run it.
  SendMessageW(window_, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
}

}  // namespace ondaria
