/*
 * Checks and counts the sources in request order, and either returns them all or sends the closing
 * events and returns nullopt, so a caller only has to return.
 */
#include "ops/counted_sources.hpp"

#include "ops/job_end.hpp"
#include "paths/long_path.hpp"

namespace ondaria {

std::optional<std::vector<CountedSource>> count_sources(const Job& job, const OperationRequest& request) {
  const AppHandle& app = job.app;
  emit_log(app, kMeasuring, LogKind::info);
  emit_progress(app, 0, 0, kMeasuring, 0);
  if (request.sources.empty()) {
    end_fatally(app, "No se encontraron datos validos para procesar.");
    return std::nullopt;
  }
  std::vector<CountedSource> counted;
  for (const auto& source : request.sources) {
    if (job.stopped()) {
      end_stopped(app, 0, 0, 0, 0);
      return std::nullopt;
    }
    auto absolute = absolute_source(source);
    if (!absolute) {
      end_fatally(app, absolute.error().text);
      return std::nullopt;
    }
    auto counts = count_entries(*absolute, job.stop_token());
    // count_entries reports a stop as a failure too, so this test comes first; otherwise a stop
    // would end the job as fatal.
    if (!counts && job.stopped()) {
      end_stopped(app, 0, 0, 0, 0);
      return std::nullopt;
    }
    if (!counts) {
      emit_log(app, std::string(kUnreadableInSizePass) + display_path(counts.error().path), LogKind::error);
      end_fatally(app, counts.error().error.text);
      return std::nullopt;
    }
    // Index i here matches request.sources[i], which run_delete uses to name failures.
    counted.push_back(CountedSource{std::move(*absolute), *counts});
  }
  return counted;
}

}  // namespace ondaria
