#pragma once
// The program's one window: a web view showing the page, fixed at build time.
#include <functional>
#include <string>

#include "platform/error.hpp"

typedef struct _GtkWindow GtkWindow;

namespace ondaria {

inline constexpr const char* kWindowTitle = "Ondaria";
inline constexpr int kWindowWidth = 1180;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 980;
inline constexpr int kWindowMinHeight = 700;

// What closing the window does while work is under way.
struct CloseGuard {
  // True while closing would cut work off: the user is asked first.
  std::function<bool()> busy;
  // Runs on a thread of its own once the user chose to close anyway, the
  // window already hidden; the process ends with status 0 when it returns.
  std::function<void()> wind_down;
};

// Creates and shows the main window loading `page_url`. GTK must be initialised.
// Closing the window ends the process with status 0: at once when `guard`
// sees nothing busy, else after the user confirms and the wind-down returns,
// or, should the work end while the question is open, once it has ended.
Result<GtkWindow*> open_main_window(const std::string& page_url, CloseGuard guard);

}  // namespace ondaria
