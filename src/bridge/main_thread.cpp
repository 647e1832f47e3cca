/*
 * Carries an exception from the main thread to the caller; hand_over must block, since the lambda
 * captures locals by reference.
 */
#include "bridge/main_thread.hpp"

#include <exception>

namespace ondaria {

void MainThread::run(const std::function<void()>& work) {
  std::exception_ptr thrown;
  hand_over([&work, &thrown] {
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace ondaria
