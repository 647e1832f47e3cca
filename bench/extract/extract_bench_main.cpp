// Extracts one archive the way a job does (size pass, then extraction) and
// prints the seconds each took. Used by run.sh.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ipc/events.hpp"
#include "paths/long_path.hpp"
#include "ops/extract_zip.hpp"
#include "zip/measure_zip.hpp"

namespace {

// Counts events; the payloads are still built, as in a real job.
class CountingSink : public ondaria::EventSink {
 public:
  void emit(std::string_view, std::string payload) override {
    ++events;
    bytes += payload.size();
  }
  std::size_t events = 0;
  std::size_t bytes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE.zip DESTINATION\n", argv[0]);
    return 2;
  }
  const std::string archive = argv[1];
  const std::string destination = argv[2];
  auto sink = std::make_shared<CountingSink>();
  ondaria::AppHandle app(sink);
  ondaria::ProgressTotals totals;

  const auto start = std::chrono::steady_clock::now();
  auto measured = ondaria::measure_zip(ondaria::to_long_path(archive), ondaria::OemCodePage::cp437);
  if (!measured) {
    std::fprintf(stderr, "size pass: %s\n", measured.error().text.c_str());
    return 1;
  }
  totals.total_bytes = *measured;
  const double measure_s = seconds_since(start);

  const auto extract_start = std::chrono::steady_clock::now();
  const std::string target = ondaria::join_path(destination, ondaria::display_name(archive));
  auto done = ondaria::extract_zip(app, archive, target, totals);
  if (!done) {
    std::fprintf(stderr, "extract: %s\n", done.error().text.c_str());
    return 1;
  }
  const double extract_s = seconds_since(extract_start);
  std::printf("size_pass_s=%.3f extract_s=%.3f total_s=%.3f bytes=%llu events=%zu\n", measure_s, extract_s,
              measure_s + extract_s, static_cast<unsigned long long>(totals.processed_bytes), sink->events);
  return 0;
}
