/*
 * Termination signals are held pending by the thread mask and taken with sigwait, no handler
 * running: block before starting threads and before waiting.
 */
#include <signal.h>

#include "platform/signals.hpp"

namespace ondaria {
namespace {
sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

void block_termination_signals() {
  const sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_termination_signal() {
  // The same set as was blocked: sigwait needs its signals blocked beforehand.
  const sigset_t set = termination_set();
  int signal_number = 0;
  sigwait(&set, &signal_number);
}

}  // namespace ondaria
