#include <windows.h>

#include "platform/thread_priority.hpp"

namespace ondaria {

void yield_processor_to_the_window() {
  // Below normal only: background mode would also slow the job's disk work.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace ondaria
