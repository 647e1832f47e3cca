#pragma once
// The GTK main loop as the thread every command runs on.
#include <functional>
#include <thread>

#include "bridge/main_thread.hpp"

namespace ondaria {

class GtkMainThread : public MainThread {
 public:
  // The constructing thread is the one running the GTK loop.
  GtkMainThread();
  bool is_current() const { return std::this_thread::get_id() == owner_; }

 protected:
  void hand_over(std::function<void()> work) override;

 private:
  std::thread::id owner_;
};

}  // namespace ondaria
