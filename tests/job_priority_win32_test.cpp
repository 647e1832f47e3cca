// A job's thread gives way to the window when the processor is full; the
// window's own threads (the caller here) keep their share.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/job_thread_probe.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::read_on_job_thread;
using testing_support::TempDir;
using testing_support::write_text;

int priority_of_this_thread() { return GetThreadPriority(GetCurrentThread()); }

TEST(JobPriority, TheJobsThreadGivesWayAndTheCallersKeepsItsShare) {
  TempDir t;
  write_text(t / "origen/a.txt", "uno");
  const int caller_before = priority_of_this_thread();
  ASSERT_GT(caller_before, THREAD_PRIORITY_BELOW_NORMAL) << "the test must start above the job's priority";
  const auto job = read_on_job_thread(OperationRequest{"copy", {t / "origen"}, t / "destino"}, priority_of_this_thread);
  ASSERT_TRUE(job.first.has_value()) << "the job sent nothing or did not end";
  EXPECT_EQ(*job.first, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_FALSE(job.mixed);
  // Only the job's thread: the window's own keep their share.
  EXPECT_EQ(priority_of_this_thread(), caller_before);
}

}  // namespace
}  // namespace ondaria
