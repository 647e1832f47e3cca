// A job's thread gives way to the window when the processor is full; the
// window's own threads (the caller here) keep their share.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "support/job_thread_probe.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_on_job_thread;
using testing_support::TempDir;
using testing_support::write_text;

int niceness_of_this_thread() {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? value : -1000;
}

TEST(JobPriority, TheJobsThreadGivesWayAndTheCallersKeepsItsShare) {
  TempDir t;
  write_text(t / "origen/a.txt", "uno");
  const int caller_before = niceness_of_this_thread();
  ASSERT_LT(caller_before, 10) << "the test must start below the job's niceness";
  const auto job = read_on_job_thread(OperationRequest{"copy", {t / "origen"}, t / "destino"}, niceness_of_this_thread);
  ASSERT_TRUE(job.first.has_value()) << "the job sent nothing or did not end";
  EXPECT_EQ(*job.first, 10);
  EXPECT_FALSE(job.mixed);
  // Only the job's thread: a whole process lowered would slow the window too.
  EXPECT_EQ(niceness_of_this_thread(), caller_before);
}

}  // namespace
}  // namespace ondaria
