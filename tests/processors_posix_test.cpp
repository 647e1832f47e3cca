// Jobs size their workers by the processors the process may use, not by all
// the machine has: under taskset or a container's CPU set the default follows.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

#include "ops/job_options.hpp"
#include "platform/processors.hpp"

namespace ondaria {
namespace {

TEST(ProcessorsPosix, TheDefaultWorkersFollowTheAffinityAllowed) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &before)) first = cpu;
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned usable = usable_processors();
  const unsigned workers = default_workers();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usable, 1u);
  EXPECT_EQ(workers, 1u);
  EXPECT_EQ(usable_processors(), static_cast<unsigned>(CPU_COUNT(&before)));
  EXPECT_EQ(default_workers(), workers_for(static_cast<unsigned>(CPU_COUNT(&before))));
}

TEST(ProcessorsPosix, WorkersAreOnePerProcessorBesideTheJobsOwnThreadUpToFour) {
  const struct {
    unsigned processors, workers;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {15, 4}, {256, 4}};
  for (const auto& c : cases) EXPECT_EQ(workers_for(c.processors), c.workers) << c.processors << " processors";
}

}  // namespace
}  // namespace ondaria
