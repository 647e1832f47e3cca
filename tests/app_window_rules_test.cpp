/*
 * Checks two window rules with plain structs and numbers, so no real window is opened. One test
 * passes lists of window facts and a process id to choose_app_window and compares the chosen
 * handle; the other passes a window, its inner size and a work area to grown_to_minimum and
 * compares the resulting rectangle. Both run a table of cases in which nullopt means no window
 * chosen or no change needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "desktop/win32/app_window_rules.hpp"

namespace ondaria {
namespace {

constexpr std::uint32_t kBrowser = 4242;

// A window that qualifies as it stands; each test window below spoils one property of it.
WindowFacts app(std::uintptr_t handle, int width = 1180, int height = 860) {
  return {handle, kBrowser, true, false, false, width, height};
}

// The spoiled windows are mostly 2000 x 2000, larger than the 1180 x 860 default, so a choice made
// by size alone would pick them and fail.
TEST(ChooseAppWindow, TakesTheBrowsersVisibleUnownedWindow) {
  WindowFacts hidden = app(2);
  hidden.visible = false;
  WindowFacts bubble = app(3, 2000, 2000);
  bubble.owned = true;
  WindowFacts tool = app(4, 2000, 2000);
  tool.tool_window = true;
  WindowFacts other = app(5, 2000, 2000);
  other.process_id = kBrowser + 1;
  const WindowFacts empty = app(6, 0, 0);

  struct Case {
    const char* what;
    std::vector<WindowFacts> windows;
    std::optional<std::uintptr_t> chosen;
  };
  // Areas decide between candidates: 1180 x 860 beats 400 x 300 and 500 x 200. For -5 x -5 the
  // product is a positive 25, so the sides' signs matter.
  const std::vector<Case> cases = {
      {"nothing shown yet", {}, std::nullopt},
      {"only the app window", {app(1)}, 1},
      {"hidden, owned, tool and empty windows are passed over", {hidden, bubble, tool, empty, app(1)}, 1},
      {"another program's larger window is not ours", {other, app(1)}, 1},
      {"only windows that are not app windows", {hidden, bubble, tool, other, empty}, std::nullopt},
      {"the largest of two candidates", {app(7, 400, 300), app(1), app(8, 500, 200)}, 1},
      {"a window of negative size counts as empty", {app(9, -5, -5)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_app_window(c.windows, kBrowser), c.chosen) << c.what;
}

TEST(GrownToMinimum, GrowsTheInnerAreaToTheMinimumInsideTheWorkArea) {
  const ScreenRect screen{0, 0, 1920, 1040};
  // A frame of 16 x 39 around the inner area.
  constexpr int fw = 16, fh = 39;
  struct Case {
    const char* what;
    ScreenRect window;
    int inner_width, inner_height;
    ScreenRect work;
    std::optional<ScreenRect> grown;
  };
  // The minimum inner area is 980 x 700, so 996 x 739 with the frame. Near the edges, 1500 + 996
  // passes 1920, so left becomes 924; likewise top becomes 301.
  const std::vector<Case> cases = {
      {"large enough", {100, 100, 100 + 1180 + fw, 100 + 860 + fh}, 1180, 860, screen, std::nullopt},
      {"exactly the minimum", {100, 100, 100 + 980 + fw, 100 + 700 + fh}, 980, 700, screen, std::nullopt},
      {"both sides too small: grows right and down",
       {100, 100, 100 + 600 + fw, 100 + 400 + fh}, 600, 400, screen,
       ScreenRect{100, 100, 100 + 980 + fw, 100 + 700 + fh}},
      {"only narrow: the height stays",
       {100, 100, 100 + 979 + fw, 100 + 900 + fh}, 979, 900, screen,
       ScreenRect{100, 100, 100 + 980 + fw, 100 + 900 + fh}},
      {"only short: the width stays",
       {100, 100, 100 + 1000 + fw, 100 + 500 + fh}, 1000, 500, screen,
       ScreenRect{100, 100, 100 + 1000 + fw, 100 + 700 + fh}},
      {"near the right and bottom edges: moved back inside",
       {1500, 800, 1500 + 300 + fw, 800 + 200 + fh}, 300, 200, screen,
       ScreenRect{1920 - 980 - fw, 1040 - 700 - fh, 1920, 1040}},
      {"a screen smaller than the minimum: fills the work area",
       {10, 10, 10 + 500 + fw, 10 + 400 + fh}, 500, 400, ScreenRect{0, 0, 900, 650},
       ScreenRect{0, 0, 900, 650}},
      {"a screen smaller than the window: left as it is",
       {0, 0, 950, 680}, 950 - fw, 680 - fh, ScreenRect{0, 0, 900, 650}, std::nullopt},
      {"partly off the left edge: grows without moving right",
       {-300, 50, -300 + 600 + fw, 50 + 700 + fh}, 600, 700, screen,
       ScreenRect{-300, 50, -300 + 980 + fw, 50 + 700 + fh}},
      {"on a second monitor to the left",
       {-1800, 100, -1800 + 500 + fw, 100 + 700 + fh}, 500, 700, ScreenRect{-1920, 0, 0, 1040},
       ScreenRect{-1800, 100, -1800 + 980 + fw, 100 + 700 + fh}},
  };
  for (const Case& c : cases) {
    const auto grown = grown_to_minimum(c.window, c.inner_width, c.inner_height, c.work);
    EXPECT_EQ(grown, c.grown) << c.what;
    // A nullopt result has no rectangle to measure.
    if (grown) {
      EXPECT_GE(grown->width(), c.window.width()) << c.what << ": never shrinks";
      EXPECT_GE(grown->height(), c.window.height()) << c.what << ": never shrinks";
    }
  }
}

}  // namespace
}  // namespace ondaria
