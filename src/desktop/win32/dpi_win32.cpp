#include "desktop/win32/dpi.hpp"

#include "desktop/win32/proc_address.hpp"

namespace ondaria {
namespace {

template <class F>
F from_user32(const char* name) {
  return proc_address<F>(GetModuleHandleW(L"user32.dll"), name);
}

}  // namespace

bool use_per_monitor_dpi() {
  using Set = BOOL(WINAPI*)(HANDLE);
  static const auto set = from_user32<Set>("SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  return set && set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}

void measure_in_logical_pixels() {
  using Set = HANDLE(WINAPI*)(HANDLE);
  static const auto set = from_user32<Set>("SetThreadDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_UNAWARE
  if (set) set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
}

UINT dpi_of(HWND window) {
  using Get = UINT(WINAPI*)(HWND);
  static const auto get = from_user32<Get>("GetDpiForWindow");
  const UINT dpi = get ? get(window) : 0;
  return dpi ? dpi : kDefaultDpi;
}

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), kDefaultDpi); }

SIZE frame_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = from_user32<Adjust>("AdjustWindowRectExForDpi");
  RECT r{0, 0, width, height};
  if (!adjust || !adjust(&r, style, FALSE, ex_style, dpi)) AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return {r.right - r.left, r.bottom - r.top};
}

int metric_at(int index, UINT dpi) {
  using Get = int(WINAPI*)(int, UINT);
  static const auto get = from_user32<Get>("GetSystemMetricsForDpi");
  return get ? get(index, dpi) : GetSystemMetrics(index);
}

}  // namespace ondaria
