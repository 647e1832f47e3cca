// Runs one copy or move job through run_operation, exactly as the window
// starts it (events built and encoded, counted by a sink), and prints how
// long it took and the process's peak resident memory; or the size pass alone.
#include <cstdio>
#include <string>
#include <vector>

#include "timed_job.hpp"

int main(int argc, char** argv) {
  ondaria::JobOptions options;
  const bool counted = ondaria::bench::take_job_options(argc, argv, options);
  if (argc == 3 && std::string(argv[1]) == "measure")
    return ondaria::bench::print_timed_measure(argv[2], ondaria::OperationKind::copy);
  if (!counted || argc < 4) {
    std::fprintf(stderr, "usage: %s [--workers N] copy|move[+verify] DESTINATION SOURCE... | %s measure SOURCE\n",
                 argv[0], argv[0]);
    return 2;
  }
  // "copy+verify": the same job reading back what it writes.
  std::string operation = argv[1];
  const bool verify = operation.ends_with("+verify");
  if (verify) operation.resize(operation.size() - std::string("+verify").size());
  ondaria::OperationRequest request{operation, std::vector<std::string>(argv + 3, argv + argc), argv[2],
                                    ondaria::OnExisting::replace, verify};
  const auto figures = ondaria::bench::run_timed_job(std::move(request), options);
  ondaria::bench::print_figures(figures);
  return figures.success ? 0 : 1;
}
