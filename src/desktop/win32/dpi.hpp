#pragma once
// Per-monitor DPI on the Windows versions that have it, found at run time so
// the program still starts where they are missing (96 DPI is assumed there).
#include <windows.h>

namespace ondaria {

inline constexpr UINT kDefaultDpi = 96;

// Makes the process per-monitor DPI aware (v2) before its first window;
// false where the system cannot.
bool use_per_monitor_dpi();
// Makes this thread see and set other windows' sizes in logical pixels again,
// whatever the process is: what the Edge app window's code expects.
void measure_in_logical_pixels();
UINT dpi_of(HWND window);
// `logical` pixels at `dpi`.
int scaled(int logical, UINT dpi);
// The outer size of a window of `style` whose client area is `width` x `height`.
SIZE frame_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi);
// A system metric (icon sizes) at `dpi`.
int metric_at(int index, UINT dpi);

}  // namespace ondaria
