#pragma once
// The Windows front door's main thread: the thread that runs the message loop.
// Work from other threads is handed over with SendMessageW to a message-only
// window, so it also runs while a modal dialog pumps its own loop.
#include <thread>

#include "bridge/main_thread.hpp"

struct HWND__;

namespace ondaria {

class Win32MainThread : public MainThread {
 public:
  // The constructing thread becomes the main thread; it must pump messages.
  Win32MainThread();
  ~Win32MainThread() override;
  Win32MainThread(const Win32MainThread&) = delete;
  Win32MainThread& operator=(const Win32MainThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == owner_; }
  // The message-only window; timers and quit requests go through it too.
  HWND__* window() const { return window_; }

 protected:
  void hand_over(std::function<void()> work) override;

 private:
  std::thread::id owner_;
  HWND__* window_ = nullptr;
};

}  // namespace ondaria
