// Runs one copy job through run_operation, exactly as the window starts it
// (events built and encoded, counted by a sink), and prints how long it took
// and the process's peak resident memory.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ops/operation_steps.hpp"
#include "ops/run_operation.hpp"

namespace {

class CountingSink : public ondaria::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    if (event == ondaria::kProgressEvent) ++progress;
    else if (event == ondaria::kLogEvent) ++logs;
    else if (event == ondaria::kFinishedEvent) success = payload_json.find("true") != std::string::npos;
    bytes += payload_json.size();
  }
  std::atomic<unsigned long> progress{0}, logs{0}, bytes{0};
  std::atomic<bool> success{false};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "measure") {
    // The size pass alone, as a copy job measures its source.
    const auto start = std::chrono::steady_clock::now();
    auto size = ondaria::measure_source(argv[2], ondaria::OperationKind::copy, ondaria::OemCodePage::cp437);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f bytes=%llu\n", seconds, size ? static_cast<unsigned long long>(*size) : 0ull);
    return size ? 0 : 1;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s copy|move DESTINATION SOURCE... | %s measure SOURCE\n", argv[0], argv[0]);
    return 2;
  }
  auto sink = std::make_shared<CountingSink>();
  ondaria::OperationRequest request{argv[1], std::vector<std::string>(argv + 3, argv + argc), argv[2]};
  const auto start = std::chrono::steady_clock::now();
  ondaria::run_operation(ondaria::AppHandle(sink), std::move(request));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds=%.3f peak_rss_kib=%ld progress_events=%lu log_events=%lu success=%s\n", seconds,
              usage.ru_maxrss, sink->progress.load(), sink->logs.load(), sink->success ? "true" : "false");
  return sink->success ? 0 : 1;
}
