#pragma once
// Commands run one at a time on one thread: the GTK loop in the window, a
// dispatcher thread in ondaria-serve.
#include <functional>

namespace ondaria {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` on the main thread and returns when it has finished.
  virtual void run(std::function<void()> work) = 0;
};

}  // namespace ondaria
