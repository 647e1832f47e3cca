#pragma once
// Jobs seen from outside them: whether one is running or waiting for its
// turn, a request that they stop, and a bounded wait for them to end. Inside
// a job, the checks of that request between chunks and between files.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/error.hpp"

namespace ondaria {

inline constexpr std::string_view kStoppedLine = "Operacion detenida por el usuario.";

// True while a job runs or waits for its turn.
bool job_running();

// Asks every job started so far to stop at its next check: the file in hand
// is finished or abandoned, nothing half-written stays. Harmless when none runs.
void request_stop();

// Waits until no job runs or waits; false when `limit` passed first.
bool wait_for_no_job(std::chrono::milliseconds limit);

// A job's place among the jobs started so far, taken when the job is
// accepted: a stop asked for right after start_operation answered must reach
// it, even if its thread has not run yet. Counts as running until destroyed.
class JobAdmission {
 public:
  JobAdmission();
  ~JobAdmission();
  JobAdmission(JobAdmission&& other) noexcept;
  JobAdmission& operator=(JobAdmission&&) = delete;
  JobAdmission(const JobAdmission&) = delete;

 private:
  friend class JobScope;
  std::uint64_t number_;
  bool owned_ = true;
};

// Held by run_operation for the whole of one job, its wait for its turn
// included: makes the admission the calling thread's job.
class JobScope {
 public:
  explicit JobScope(JobAdmission admission);
  ~JobScope();
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

 private:
  JobAdmission admission_;
};

// True when the calling thread's job was asked to stop. A plain read of a
// flag: cheap enough for every chunk.
bool stop_requested();

// What a step returns when it stops on request; the runner reports the stop itself.
Error stopped_error();

}  // namespace ondaria
