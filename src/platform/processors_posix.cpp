/*
 * Counts the processors in the process's affinity mask, else those the standard library reports,
 * else 1.
 */
#include <sched.h>

#include <thread>

#include "platform/processors.hpp"

namespace ondaria {

unsigned usable_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // Also reached when the kernel's mask does not fit cpu_set_t: the call then fails with EINVAL.
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace ondaria
