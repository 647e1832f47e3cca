#pragma once
// How many processors this process may run on: those its affinity allows
// (taskset, a container's CPU set), not all the machine has. Implemented by
// processors_posix.cpp / processors_win32.cpp.
namespace ondaria {

// At least 1.
unsigned usable_processors();

}  // namespace ondaria
