#pragma once
// The GTK main loop as the thread every command runs on.
#include <functional>
#include <thread>

#include "shell/main_thread.hpp"

namespace ondaria {

class GtkMainThread : public MainThread {
 public:
  // The constructing thread is the one running the GTK loop.
  GtkMainThread();
  void run(std::function<void()> work) override;
  bool is_current() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
};

}  // namespace ondaria
