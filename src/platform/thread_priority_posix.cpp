#include <sys/resource.h>
#include <unistd.h>

#include "platform/thread_priority.hpp"

namespace ondaria {

namespace {
// Ten steps below normal: the scheduler then gives a thread about a tenth of
// the share of a normal one while both want the processor.
constexpr int kJobNiceness = 10;
}  // namespace

void yield_processor_to_the_window() {
#if defined(__linux__)
  // On Linux a thread id names one thread here, not the whole process.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kJobNiceness);
#endif
}

}  // namespace ondaria
