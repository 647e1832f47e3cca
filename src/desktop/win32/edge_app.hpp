#pragma once
// The Windows window: the page opened in Microsoft Edge's app mode (a window
// without tabs or address bar) with a fresh profile folder of its own under
// the user's temporary folder, removed again when the window is gone.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.hpp"

namespace ondaria {

class EdgeAppWindow {
 public:
  class Impl;
  // Starts Edge on `url` with a window of 1180 x 860 pixels.
  static Result<EdgeAppWindow> open(const std::string& url);
  EdgeAppWindow(EdgeAppWindow&&) noexcept;
  EdgeAppWindow& operator=(EdgeAppWindow&&) noexcept;
  // Waits a few seconds for the browser to end, then removes its profile folder.
  ~EdgeAppWindow();
  // False once the browser process we started has ended.
  bool running() const;
  // The browser process we started: with a profile folder of its own no
  // other browser is there to hand the window to, so the window is its own.
  std::uint32_t process_id() const;

 private:
  explicit EdgeAppWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ondaria
