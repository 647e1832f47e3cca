#pragma once
// Commands run one at a time on one thread: the GTK loop in the window, the
// Windows message loop, a dispatcher thread in ondaria-serve.
#include <functional>

namespace ondaria {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` on the main thread and returns when it has finished. What
  // `work` throws is caught there and thrown again here, on the calling
  // thread: it never unwinds through the toolkit's C frames or a window
  // procedure, and the caller never waits for work that ended in a throw.
  void run(const std::function<void()>& work);

 protected:
  // Runs `work`, which never throws, on the main thread and returns when it
  // has finished; work asked for on the main thread itself runs in place.
  virtual void hand_over(std::function<void()> work) = 0;
};

}  // namespace ondaria
