#pragma once
// The program's one window: a web view showing the page, fixed at build time.
#include <string>

#include "platform/error.hpp"

typedef struct _GtkWindow GtkWindow;

namespace ondaria {

inline constexpr const char* kWindowTitle = "Ondaria";
inline constexpr int kWindowWidth = 1180;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 980;
inline constexpr int kWindowMinHeight = 700;

// Creates and shows the main window loading `page_url`. GTK must be initialised.
// Closing the window ends the process with status 0 at once.
Result<GtkWindow*> open_main_window(const std::string& page_url);

}  // namespace ondaria
