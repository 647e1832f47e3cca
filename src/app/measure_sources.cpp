/*
 * Adds up the entry counts of several sources, each made absolute before it is counted. The first
 * failure ends the loop and drops the partial total.
 */
#include "app/measure_sources.hpp"

#include "ops/count_entries.hpp"
#include "paths/long_path.hpp"

namespace ondaria {

std::expected<SourceCounts, std::string> measure_sources(const std::vector<std::string>& sources) {
  if (sources.empty()) return std::unexpected("No hay origenes para procesar.");
  EntryCounts total;
  // Sources are not compared, so one listed twice counts twice.
  for (const auto& source : sources) {
    auto absolute = absolute_source(source);
    if (!absolute) return std::unexpected(absolute.error().text);
    auto counts = count_entries(*absolute);
    if (!counts) return std::unexpected(display_path(counts.error().path) + ": " + counts.error().error.text);
    total += *counts;
  }
  return SourceCounts{total.files, total.folders, total.bytes, total.links, total.special};
}

}  // namespace ondaria
