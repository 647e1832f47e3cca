/*
 * Counts the set bits of the process's affinity mask (0b1011 gives 3), else takes the standard
 * library's count, else 1.
 */
#include <windows.h>

#include <bit>
#include <thread>

#include "platform/processors.hpp"

namespace ondaria {

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // The call can succeed with a zero mask, when the process has threads in several processor
  // groups.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace ondaria
