/*
 * Times one whole job, or the size pass alone, and reports the figures as one line of text. A
 * counting sink stands where the page would be: run_operation sends its events there, and the
 * totals are copied into the figures once the call has returned. Options come first, since taking
 * them off argv shifts the arguments that a driver then reads by position.
 */
#include "timed_job.hpp"

#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "ipc/events.hpp"
#include "ops/operation_steps.hpp"
#include "ops/run_operation.hpp"

namespace ondaria::bench {
namespace {

// The job may emit from any of its threads.
class CountingSink : public EventSink {
 public:
  // Only the payload's size is added, not the event's name. Success depends on the compact
  // spelling with no space after the colon, and stays false if no finished event arrives.
  void emit(std::string_view event, std::string payload_json) override {
    if (event == kProgressEvent) ++progress;
    else if (event == kLogEvent) ++logs;
    else if (event == kFinishedEvent) success = payload_json.find("\"success\":true") != std::string::npos;
    bytes += payload_json.size();
  }
  std::atomic<std::uint64_t> progress{0}, logs{0}, bytes{0};
  std::atomic<bool> success{false};
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

JobFigures run_timed_job(OperationRequest request, JobOptions options) {
  auto sink = std::make_shared<CountingSink>();
  const auto start = std::chrono::steady_clock::now();
  run_operation(AppHandle(sink), std::move(request), JobControls{.options = options});
  JobFigures figures;
  // Taken before the resource query, so that call is not part of the time.
  figures.seconds = seconds_since(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // A high-water mark for the whole process: it never falls, so a second job in the same process
  // would report at least the first one's peak.
  figures.peak_rss_kib = usage.ru_maxrss;
  figures.progress_events = sink->progress;
  figures.log_events = sink->logs;
  figures.event_bytes = sink->bytes;
  figures.success = sink->success;
  return figures;
}

void print_figures(const JobFigures& figures) {
  std::printf("seconds=%.3f peak_rss_kib=%ld progress_events=%llu log_events=%llu event_bytes=%llu success=%s\n",
              figures.seconds, figures.peak_rss_kib, static_cast<unsigned long long>(figures.progress_events),
              static_cast<unsigned long long>(figures.log_events),
              static_cast<unsigned long long>(figures.event_bytes), figures.success ? "true" : "false");
}

int print_timed_measure(const std::string& source, OperationKind kind) {
  const auto start = std::chrono::steady_clock::now();
  auto size = measure_source(source, kind, OemCodePage::cp437);
  const double seconds = seconds_since(start);
  if (!size) {
    std::fprintf(stderr, "size pass: %s: %s\n", size.error().path.c_str(), size.error().error.text.c_str());
    return 1;
  }
  std::printf("seconds=%.3f bytes=%llu files=%llu\n", seconds, static_cast<unsigned long long>(size->bytes),
              static_cast<unsigned long long>(size->files));
  return 0;
}

// With "prog --workers 4 copy D S", argc 6 becomes 4 and argv reads "prog copy D S". A count with
// trailing characters, such as "4x", returns false and leaves argv unshifted, though
// options.workers may already hold the 4.
bool take_job_options(int& argc, char**& argv, JobOptions& options) {
  if (argc < 3 || std::strcmp(argv[1], "--workers") != 0) return true;
  const std::string_view count = argv[2];
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), options.workers);
  if (ec != std::errc{} || end != count.data() + count.size()) return false;
  options.verifying_workers = options.workers;  // a count given holds for verified jobs too
  // The program's name stays first.
  argv[2] = argv[0];
  argv += 2;
  argc -= 2;
  return true;
}

}  // namespace ondaria::bench
