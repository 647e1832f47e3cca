#include "desktop/win32/app_window_rules.hpp"

#include <algorithm>

namespace ondaria {

std::optional<std::uintptr_t> choose_app_window(std::span<const WindowFacts> windows, std::uint32_t process_id) {
  std::optional<std::uintptr_t> best;
  long long best_area = 0;
  for (const WindowFacts& w : windows) {
    if (w.process_id != process_id || !w.visible || w.owned || w.tool_window) continue;
    const long long area = static_cast<long long>(std::max(w.width, 0)) * std::max(w.height, 0);
    if (area > best_area) {
      best = w.handle;
      best_area = area;
    }
  }
  return best;
}

namespace {

// One axis: the new start and length, or the old ones when nothing changes.
struct Span {
  int start;
  int length;
};

Span grown(int start, int length, int inner, int minimum, int area_start, int area_length) {
  const int frame = length - inner;
  const int wanted = std::min(minimum + frame, area_length);
  if (inner >= minimum || wanted <= length) return {start, length};
  const int area_end = area_start + area_length;
  int new_start = start;
  if (new_start + wanted > area_end) new_start = std::max(area_start, area_end - wanted);
  return {std::min(new_start, start), wanted};
}

}  // namespace

std::optional<ScreenRect> grown_to_minimum(ScreenRect window, int inner_width, int inner_height, ScreenRect work_area) {
  const Span x = grown(window.left, window.width(), inner_width, min_inner_width, work_area.left, work_area.width());
  const Span y = grown(window.top, window.height(), inner_height, min_inner_height, work_area.top, work_area.height());
  const ScreenRect result{x.start, y.start, x.start + x.length, y.start + y.length};
  if (result == window) return std::nullopt;
  return result;
}

}  // namespace ondaria
