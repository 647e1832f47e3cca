/*
 * Sends the event sequence of a copy job from a detached thread without copying anything.
 * start_synthetic_job hands its arguments to run, which paces the loop, reports each file and
 * finally calls the callback on that same thread.
 */
#include "bridge/synthetic_job.hpp"

#include <chrono>
#include <string>
#include <thread>

#include "platform/thread_priority.hpp"

namespace ondaria {

namespace {

constexpr std::uint64_t kFileBytes = 4096;
// Files between two looks at the clock: fine enough for an even stream.
constexpr std::uint64_t kFilesPerStep = 20;

void run(AppHandle app, SyntheticJob job, std::function<void(std::int64_t)> finished) {
  yield_processor_to_the_window();  // as a real job's thread does
  using Clock = std::chrono::steady_clock;
  const auto total = job.files * kFileBytes;
  const auto started = Clock::now();
  emit_log(app, "Calculando tamano total...", LogKind::info);
  for (std::uint64_t i = 0; i < job.files; ++i) {
    if (job.files_per_second > 0 && i % kFilesPerStep == 0) {
      // Measured from the start, not the last step, so delays do not add up: at 100 files per
      // second, file 20 is due at 200 ms and file 40 at 400 ms.
      std::this_thread::sleep_until(started + std::chrono::nanoseconds(i * 1'000'000'000 / job.files_per_second));
    }
    const auto name = "C:\\datos\\proyecto\\carpeta-" + std::to_string(i % 100) + "\\archivo-" + std::to_string(i) + ".txt";
    const auto step = "Copiando " + name;
    const auto done = i * kFileBytes;
    emit_progress(app, done, total, step, i, job.files);
    // Start, middle and end of one file: for i = 2 the three events carry 8192, 10240 and 12288
    // bytes.
    emit_progress(app, done + kFileBytes / 2, total, step, i, job.files);
    emit_progress(app, done + kFileBytes, total, step, i + 1, job.files);
    emit_log(app, "Procesado: " + name, LogKind::item);
  }
  emit_progress(app, total, total, "Completado", job.files, job.files);
  emit_log(app, "Operacion completada. Exitos: " + std::to_string(job.files) + ", Errores: 0.", LogKind::summary);
  emit_finished(app, true, job.files, total);
  finished(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

void start_synthetic_job(const AppHandle& app, SyntheticJob job, std::function<void(std::int64_t)> finished) {
  // The thread gets its own copies, since the caller's references may be gone before it finishes.
  std::thread(run, app, job, std::move(finished)).detach();
}

}  // namespace ondaria
