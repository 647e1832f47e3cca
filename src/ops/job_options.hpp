#pragma once
// How jobs are run, as whoever starts them chooses.
namespace ondaria {

struct JobOptions {
  // Threads that write a job's files and archive entries beside the job's
  // own thread, which walks its sources in order; 0 writes every file on the
  // job's own thread.
  unsigned workers = 2;
};

}  // namespace ondaria
