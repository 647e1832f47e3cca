#pragma once
// Rules for the browser's app window as seen from outside on Windows: which
// top-level window is the app window, and where it must go to keep its
// minimum inner size. Pure arithmetic, so it is checked on every platform.
#include <cstdint>
#include <optional>
#include <span>

namespace ondaria {

// One top-level window as the system lists it.
struct WindowFacts {
  std::uintptr_t handle = 0;
  std::uint32_t process_id = 0;
  bool visible = false;
  bool owned = false;        // a popup, menu or bubble of another window
  bool tool_window = false;  // no taskbar button: not an app window
  int width = 0;
  int height = 0;
};

// The app window of `process_id`: visible, without an owner, not a tool
// window and not empty; the largest when several are (a browser may show a
// small window of its own beside it).
std::optional<std::uintptr_t> choose_app_window(std::span<const WindowFacts> windows, std::uint32_t process_id);

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

inline constexpr int min_inner_width = 980;
inline constexpr int min_inner_height = 700;

// Where a window of outer rectangle `window` with an inner area of
// `inner_width` x `inner_height` must go so that the inner area is at least
// the minimum; nothing when it already is. It grows right and down, moved
// left or up only as far as keeps it inside `work_area`, and never grows
// past the work area's size (a smaller screen keeps the window it has).
std::optional<ScreenRect> grown_to_minimum(ScreenRect window, int inner_width, int inner_height, ScreenRect work_area);

}  // namespace ondaria
