#pragma once
// What the benchmark drivers share: one whole job through run_operation,
// its events built and encoded as for the page but only counted, timed from
// the call to its return; and the size pass alone, timed.
#include <cstdint>
#include <string>

#include "ipc/records.hpp"
#include "ops/job_options.hpp"
#include "ops/operation_kind.hpp"

namespace ondaria::bench {

struct JobFigures {
  double seconds = 0;
  long peak_rss_kib = 0;  // the whole process's, the size pass included
  std::uint64_t progress_events = 0;
  std::uint64_t log_events = 0;
  std::uint64_t event_bytes = 0;
  bool success = false;
};
JobFigures run_timed_job(OperationRequest request, JobOptions options);
// One line of key=value figures, the form bench/*/run.sh reads.
void print_figures(const JobFigures& figures);

// The size pass over one source, as a job of `kind` measures it; prints its
// line and returns the process's exit status.
int print_timed_measure(const std::string& source, OperationKind kind);

// Takes a leading "--workers N" off argv (the job's default when absent);
// false when N is no count.
bool take_job_options(int& argc, char**& argv, JobOptions& options);

}  // namespace ondaria::bench
