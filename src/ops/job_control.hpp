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

// Held by run_operation for the whole of one job, its wait for its turn included.
class JobScope {
 public:
  JobScope();
  ~JobScope();
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;
};

// True when the calling thread's job was asked to stop. A plain read of a
// flag: cheap enough for every chunk.
bool stop_requested();

// What a step returns when it stops on request; the runner reports the stop itself.
Error stopped_error();

}  // namespace ondaria
