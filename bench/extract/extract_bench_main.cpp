// Unpacks one archive as an extract job does (size pass, then extraction,
// through run_operation with its events built and counted) and prints how
// long it took and the process's peak resident memory; or the size pass
// alone. The archive lands in DESTINATION/<its name without .zip>.
#include <cstdio>
#include <string>

#include "timed_job.hpp"

int main(int argc, char** argv) {
  ondaria::JobOptions options;
  const bool counted = ondaria::bench::take_job_options(argc, argv, options);
  if (argc == 3 && std::string(argv[1]) == "measure")
    return ondaria::bench::print_timed_measure(argv[2], ondaria::OperationKind::extract);
  if (!counted || argc != 3) {
    std::fprintf(stderr, "usage: %s [--workers N] ARCHIVE.zip DESTINATION | %s measure ARCHIVE.zip\n", argv[0], argv[0]);
    return 2;
  }
  ondaria::OperationRequest request{"extract", {argv[1]}, argv[2]};
  const auto figures = ondaria::bench::run_timed_job(std::move(request), options);
  ondaria::bench::print_figures(figures);
  return figures.success ? 0 : 1;
}
