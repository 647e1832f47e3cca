// What a job pays for its events with a page attached: N files' worth of
// one progress event and one log line each, sent through the event hub to
// one stream whose reader drains it as the server's does. Prints the job's
// time, the time until the reader has the end, the process's CPU time and
// what reached the reader; the median of several rounds.
//   ondaria-events-bench [files] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_hub.hpp"
#include "ipc/events.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
  double job_ms = 0;      // first event to finished sent
  double reader_ms = 0;   // first event to finished taken
  double cpu_ms = 0;      // the whole process, both threads
  std::uint64_t events = 0;
  std::uint64_t bytes = 0;  // the stream's text, as the server writes it
  bool fell_behind = false;  // the hub ended the stream: its page would open it again
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Round run_round(std::uint64_t files) {
  auto hub = std::make_shared<ondaria::EventHub>();
  auto stream = hub->connect();
  Round round;
  Clock::time_point finished_taken;
  std::thread reader([&] {
    for (bool done = false; !done && !stream->drained();) {
      std::string out;  // the event stream's text, as the server writes it
      for (const auto& e : stream->take(std::chrono::seconds(15), std::chrono::milliseconds(5))) {
        out += "id: " + std::to_string(e.id) + "\nevent: " + e.name + "\ndata: " + e.payload_json + "\n\n";
        ++round.events;
        done = done || e.name == ondaria::kFinishedEvent;
      }
      round.bytes += out.size();
    }
    finished_taken = Clock::now();
    round.fell_behind = stream->fell_behind();
  });

  const std::clock_t cpu_before = std::clock();
  const auto started = Clock::now();
  {
    ondaria::AppHandle app = hub->begin_job("copy", "/dest");
    const std::uint64_t file_bytes = 4096;
    const std::uint64_t total = files * file_bytes;
    for (std::uint64_t i = 0; i < files; ++i) {
      const std::string name =
          "/home/usuario/datos/proyecto/carpeta-" + std::to_string(i % 100) + "/archivo-" + std::to_string(i) + ".txt";
      ondaria::emit_progress(app, (i + 1) * file_bytes, total, "Copiando " + name, i + 1, files);
      ondaria::emit_log(app, "Procesado: " + name, ondaria::LogKind::item);
    }
    ondaria::emit_finished(app, true, files, total);
    round.job_ms = ms(Clock::now() - started);
  }
  reader.join();
  round.reader_ms = ms(finished_taken - started);
  round.cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  hub->disconnect(stream);
  return round;
}

template <typename Field>
double median(std::vector<Round> rounds, Field field) {
  std::ranges::sort(rounds, {}, field);
  return static_cast<double>(std::invoke(field, rounds[rounds.size() / 2]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::vector<Round> all;
  for (int i = 0; i < std::max(rounds, 1); ++i) all.push_back(run_round(files));
  std::printf("files %llu, %d rounds, median:\n", static_cast<unsigned long long>(files), static_cast<int>(all.size()));
  std::printf("  job sends all           %8.1f ms\n", median(all, &Round::job_ms));
  std::printf("  reader is done          %8.1f ms\n", median(all, &Round::reader_ms));
  std::printf("  process CPU             %8.1f ms\n", median(all, &Round::cpu_ms));
  std::printf("  events delivered        %8.0f of %llu sent\n", median(all, &Round::events),
              static_cast<unsigned long long>(2 * files + 1));
  std::printf("  stream text             %8.2f MB\n", median(all, &Round::bytes) / 1e6);
  std::printf("  rounds whose stream fell behind  %d\n",
              static_cast<int>(std::ranges::count_if(all, [](const Round& r) { return r.fell_behind; })));
}
