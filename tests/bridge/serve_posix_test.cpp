// ondaria-serve as a user starts it: one address line, then serving until
// SIGTERM; a job still running then is stopped before the process ends.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/serve_child_posix.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ondaria::testing_support::Serve;
namespace fs = std::filesystem;

TEST(OndariaServe, PrintsOneAddressLineServesAndEndsOnSigterm) {
  Serve serve;
  std::string line;
  ASSERT_TRUE(serve.read_address(&line)) << line;
  httplib::Client client("127.0.0.1", serve.port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto about = client.Post("/ipc/about_info", {{"X-Ondaria-Key", serve.key}}, "{}", "application/json");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
  // Without --scripted-dialogs the test routes do not exist.
  auto test_route = client.Get("/test/dialogs", {{"X-Ondaria-Key", serve.key}});
  ASSERT_TRUE(test_route);
  EXPECT_EQ(test_route->status, 404);

  // With no job running it ends at once.
  const auto signalled = Clock::now();
  kill(serve.pid, SIGTERM);
  const int status = serve.wait_for_end(10s);
  ASSERT_NE(status, -1) << "still running after SIGTERM";
  EXPECT_LT(Clock::now() - signalled, 2s);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Nothing else was printed on standard output.
  std::string rest;
  char c;
  while (read(serve.out, &c, 1) == 1) rest += c;
  EXPECT_EQ(rest, "");
}

#if defined(ONDARIA_SLOW_READS_PATH) && defined(ONDARIA_EXIT_TEARDOWN_TAP_PATH)

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A job's sources under a folder whose reads ondaria-serve is made to take
// long, its destination, and the server's event stream read as the page would.
class ServeWithSlowJob : public testing::Test {
 protected:
  // Enough that files are left when the first ones are done, however many
  // the job writes at once.
  static constexpr int kFiles = 12;
  static constexpr std::size_t kFileBytes = 4u << 20;  // 4 chunks + the read that finds the end

  void make_sources() {
    fs::create_directories(slow_ / "lote");
    fs::create_directories(destination_);
    for (int i = 0; i < kFiles; ++i) {
      originals_.push_back(random_bytes(kFileBytes, 1000 + i));
      std::ofstream(slow_ / "lote" / name(i), std::ios::binary) << originals_.back();
    }
  }
  static std::string name(int i) { return "parte-" + std::to_string(i) + ".bin"; }

  void start(int slow_ms) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    serve_ = std::make_unique<Serve>(std::vector<std::pair<std::string, std::string>>{
        {"LD_PRELOAD", std::string(ONDARIA_SLOW_READS_PATH) + ":" + ONDARIA_EXIT_TEARDOWN_TAP_PATH},
        {"ONDARIA_TEST_EXIT_TEARDOWN_MARK", teardown_mark_.string()},
        {"ONDARIA_TEST_SLOW_UNDER", slow_.string()},
        {"ONDARIA_TEST_SLOW_MS", std::to_string(slow_ms)},
        // A sanitizer build would refuse a library loaded before its runtime.
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
    std::string line;
    ASSERT_TRUE(serve_->read_address(&line)) << line;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", serve_->port);
    reader_ = std::thread([this] {
      httplib::Client events("127.0.0.1", serve_->port);
      events.set_read_timeout(30, 0);
      auto res = events.Get(("/events?key=" + serve_->key).c_str(), [&](const char* data, std::size_t n) {
        std::lock_guard lock(mutex_);
        received_.append(data, n);
        return true;
      });
      stream_ended_cleanly_ = res && res->status == 200;
      stream_ended_ = true;
    });
    ASSERT_TRUE(wait_for(": connected", 5s)) << "the event stream never opened";
  }

  void TearDown() override {
    serve_.reset();  // kills a server a failed test left running, which ends the stream
    if (reader_.joinable()) reader_.join();
  }

  httplib::Result start_move() {
    const std::string body = R"({"request":{"operation":"move","sources":[")" + (slow_ / "lote").string() +
                             R"("],"destination":")" + destination_.string() + R"("}})";
    return client_->Post("/ipc/start_operation", {{"X-Ondaria-Key", serve_->key}}, body, "application/json");
  }

  bool wait_for(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (received().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  ondaria::testing_support::TempDir temp_;
  fs::path slow_ = fs::path(temp_.path()) / "lento";
  fs::path destination_ = fs::path(temp_.path()) / "destino";
  fs::path teardown_mark_ = fs::path(temp_.path()) / "exit-teardown-ran";
  std::vector<std::string> originals_;
  std::unique_ptr<Serve> serve_;
  std::unique_ptr<httplib::Client> client_;
  std::thread reader_;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> stream_ended_{false};
  std::atomic<bool> stream_ended_cleanly_{false};
};

// SIGTERM in the middle of a move: the job is stopped between chunks, the
// stream still carries its stop, and no file is left in two places or in part.
TEST_F(ServeWithSlowJob, SigtermStopsARunningMoveBeforeTheProcessEnds) {
  make_sources();
  start(150);  // about 0.75 s a file, a few files at a time
  auto started = start_move();
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  ASSERT_TRUE(wait_for("Procesado: ", 20s)) << "no file was finished: " << received();
  ASSERT_EQ(received().find("operation://finished"), std::string::npos) << "the job ended before SIGTERM";

  const auto signalled = Clock::now();
  kill(serve_->pid, SIGTERM);
  const int status = serve_->wait_for_end(10s);
  const auto took = Clock::now() - signalled;
  ASSERT_NE(status, -1) << "still running 10 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // Stopping takes one chunk's read, not the rest of the job.
  EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // The job thread may still be on its way out: the process ends without
  // running static destructors under it.
  EXPECT_FALSE(fs::exists(teardown_mark_)) << "ondaria-serve ran its exit-time teardown";

  reader_.join();
  EXPECT_TRUE(stream_ended_cleanly_) << "the event stream was cut off";
  const std::string events = received();
  const auto stop_at = events.find(R"(data: {"message":"Operacion detenida por el usuario.","kind":"stopped"})");
  ASSERT_NE(stop_at, std::string::npos) << events.substr(events.size() > 2000 ? events.size() - 2000 : 0);
  const auto finished_at = events.find("event: operation://finished\ndata: {\"success\":false", stop_at);
  EXPECT_NE(finished_at, std::string::npos) << "no unsuccessful end after the stop";

  // Each file is in one place, whole: moved ones only at the target (their
  // sources removed), the others untouched at the source. Nothing else.
  int moved = 0;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path source = slow_ / "lote" / name(i);
    const fs::path target = destination_ / "lote" / name(i);
    const bool at_source = fs::exists(source);
    const bool at_target = fs::exists(target);
    EXPECT_NE(at_source, at_target) << name(i) << (at_source ? " is in both places" : " is in neither place");
    if (at_target) {
      ++moved;
      EXPECT_TRUE(contents(target) == originals_[i]) << name(i) << " is not whole at the target";
    }
    if (at_source) {
      EXPECT_TRUE(contents(source) == originals_[i]) << name(i) << " changed at the source";
    }
  }
  EXPECT_GE(moved, 1);
  EXPECT_LT(moved, kFiles) << "the job was not stopped: every file was moved";
  for (const auto& entry : fs::directory_iterator(destination_ / "lote")) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file.starts_with("parte-")) << "left in the destination: " << file;
  }
}

// A job that cannot reach its next check (a read that takes 20 s) does not
// hold the process: it ends about five seconds after SIGTERM all the same.
TEST_F(ServeWithSlowJob, SigtermEndsTheProcessWhenAJobCannotStopInTime) {
  make_sources();
  start(20000);
  auto started = start_move();
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  // The job has its first file open and is waiting in that first read.
  ASSERT_TRUE(wait_for(R"("text":"parte-)", 10s)) << received();
  std::this_thread::sleep_for(200ms);

  const auto signalled = Clock::now();
  kill(serve_->pid, SIGTERM);
  const int status = serve_->wait_for_end(15s);
  const auto took = Clock::now() - signalled;
  ASSERT_NE(status, -1) << "still running 15 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  EXPECT_GE(ms, 4500) << "it did not wait for the job";
  EXPECT_LT(ms, 7500) << "it waited past its limit";
  reader_.join();
  EXPECT_EQ(received().find("Operacion detenida por el usuario."), std::string::npos)
      << "the job was in a read and could not have stopped";
  for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(contents(slow_ / "lote" / name(i)) == originals_[i]) << name(i);
  EXPECT_FALSE(fs::exists(destination_ / "lote" / name(0))) << "a file cut off mid-copy is under its real name";
}

#endif

}  // namespace
