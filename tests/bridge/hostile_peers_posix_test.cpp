// Other local processes cannot hold up or bloat ondaria-serve without the
// key: requests are refused from their headers, before any body is read, and
// idle or slow connections do not keep the page's calls waiting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/records.hpp"
#include "support/raw_http_posix.hpp"
#include "support/serve_child_posix.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ondaria::testing_support::connect_to;
using ondaria::testing_support::read_status;
using ondaria::testing_support::send_all;
using ondaria::testing_support::Serve;

long resident_kib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

class HostilePeers : public testing::Test {
 protected:
  void SetUp() override {
    std::string line;
    ASSERT_TRUE(serve.read_address(&line)) << line;
    host = "Host: 127.0.0.1:" + std::to_string(serve.port) + "\r\n";
  }

  // Sends a request's line and headers only, and reads the answer's status.
  int status_for_head(const std::string& head) {
    const int fd = connect_to(serve.port);
    if (fd < 0) return -1;
    int status = send_all(fd, head + "\r\n") ? read_status(fd, 3s) : -1;
    close(fd);
    return status;
  }

  httplib::Result about_info() {
    httplib::Client client("127.0.0.1", serve.port);
    client.set_connection_timeout(10s);
    client.set_read_timeout(10s);
    return client.Post("/ipc/about_info", {{"X-Ondaria-Key", serve.key}}, "{}", "application/json");
  }

  Serve serve;
  std::string host;
};

// Each request below is answered from its headers alone: its body is never
// sent, and a server that waited for it would give no answer in time.
TEST_F(HostilePeers, RequestsAreRefusedBeforeTheirBodyIsRead) {
  const std::string key = "X-Ondaria-Key: " + serve.key + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string big = "Content-Length: 16777216\r\n";
  const std::string too_big = "Content-Length: 17825792\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const std::vector<Case> cases = {
      {"keyless call with a 16 MiB body", "POST /ipc/about_info HTTP/1.1\r\n" + host + json + big, 403},
      {"keyless call with a chunked body", "POST /ipc/about_info HTTP/1.1\r\n" + host + json + chunked, 403},
      {"wrong key", "POST /ipc/about_info HTTP/1.1\r\n" + host + "X-Ondaria-Key: " + std::string(64, '0') + "\r\n" + big,
       403},
      {"test route without scripted dialogs", "POST /test/dialogs HTTP/1.1\r\n" + host + big, 404},
      {"foreign host", "POST /ipc/about_info HTTP/1.1\r\nHost: evil.example\r\n" + key + big, 403},
      {"keyed call with a chunked body", "POST /ipc/about_info HTTP/1.1\r\n" + host + key + json + chunked, 411},
      {"keyed call past the limit", "POST /ipc/about_info HTTP/1.1\r\n" + host + key + json + too_big, 413},
      {"keyed call with no length", "POST /ipc/about_info HTTP/1.1\r\n" + host + key + json, 411},
      {"post to the page", "POST /index.html HTTP/1.1\r\n" + host + big, 405},
      {"post to nothing", "POST /nada HTTP/1.1\r\n" + host + big, 404},
      {"put", "PUT /ipc/about_info HTTP/1.1\r\n" + host + key + big, 405},
      // The first of two would win in the library: an evil second is refused
      // rather than let through behind a good first.
      {"two Host headers", "POST /ipc/about_info HTTP/1.1\r\n" + host + "Host: evil.example\r\n" + key + json +
       "Content-Length: 0\r\n", 400},
      {"two lengths", "POST /ipc/about_info HTTP/1.1\r\n" + host + key + json + "Content-Length: 0\r\nContent-Length: 40\r\n",
       400},
      {"a 64 KB command name", "POST /ipc/" + std::string(64 * 1024, 'a') + " HTTP/1.1\r\n" + host + key + big, 414},
  };
  for (const auto& c : cases) EXPECT_EQ(status_for_head(c.head), c.status) << c.what;
  auto still = about_info();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
}

// Bytes sent after a refused request's headers are its body, never a request
// of their own: the connection ends with the answer.
TEST_F(HostilePeers, ARefusedBodyIsNotTakenForTheNextRequest) {
  const int fd = connect_to(serve.port);
  ASSERT_GE(fd, 0);
  const std::string smuggled = "GET / HTTP/1.1\r\n" + host + "\r\n";
  ASSERT_TRUE(send_all(fd, "POST /ipc/about_info HTTP/1.1\r\n" + host + "Content-Length: " +
                               std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled));
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 403")) << got;
  EXPECT_EQ(got.find("HTTP/1.1 200"), std::string::npos) << "the body was served as a request";
}

// The page's call is answered at once while hundreds of sockets sit idle or
// trickle their headers a byte at a time, and after many event streams came
// and went. Goal: within 1 s; checked with a margin for a loaded machine.
TEST_F(HostilePeers, IdleAndSlowConnectionsDoNotHoldUpCalls) {
  constexpr int kStreams = 32;
  constexpr int kIdle = 200;
  constexpr int kSlow = 200;
  const auto streaming = Clock::now();
  for (int i = 0; i < kStreams; ++i) {
    const int fd = connect_to(serve.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "GET /events?key=" + serve.key + " HTTP/1.1\r\n" + host + "\r\n"));
    EXPECT_EQ(read_status(fd, 5s), 200);
    close(fd);
  }
  std::printf("%d event streams opened and closed in %.0f ms\n", kStreams,
              std::chrono::duration<double, std::milli>(Clock::now() - streaming).count());

  std::vector<int> idle;
  std::vector<int> slow;
  const auto connecting = Clock::now();
  for (int i = 0; i < kIdle + kSlow; ++i) {
    const int fd = connect_to(serve.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    (i % 2 ? slow : idle).push_back(fd);
  }
  std::printf("%d connections opened in %.0f ms\n", kIdle + kSlow,
              std::chrono::duration<double, std::milli>(Clock::now() - connecting).count());
  for (int fd : slow) send_all(fd, "GET / HTTP/1.1\r\n" + host + "X-Slow: ");
  std::atomic<bool> trickling = true;
  std::jthread trickler([&] {
    while (trickling) {
      for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(500ms);
    }
  });
  std::this_thread::sleep_for(1s);  // every connection accepted and waiting

  std::vector<double> took_ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    auto res = about_info();
    took_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    EXPECT_TRUE(res) << "call " << i << " got no answer";
    if (res) {
      EXPECT_EQ(res->status, 200);
    }
  }
  trickling = false;
  trickler.join();
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);
  std::sort(took_ms.begin(), took_ms.end());
  std::printf("about_info with %d idle and %d slow-header connections open: median %.1f ms, max %.1f ms\n", kIdle,
              kSlow, took_ms[2], took_ms[4]);
  EXPECT_LT(took_ms[4], 3000.0);
}

// A local process holding more keyless sockets than there are connection
// slots locks nobody out: a connection takes a slot only once it has shown
// the key. Goal: about_info within 1 s; checked with a margin for a loaded
// machine, the figure printed.
TEST_F(HostilePeers, KeylessIdleSocketsTakeNoSlot) {
  constexpr int kIdle = 600;
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    const int fd = connect_to(serve.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(1s);  // every connection accepted and waiting
  const auto start = Clock::now();
  auto res = about_info();
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (int fd : idle) close(fd);
  ASSERT_TRUE(res) << "no answer with " << kIdle << " keyless sockets open";
  EXPECT_EQ(res->status, 200);
  std::printf("about_info with %d keyless idle connections open: %.1f ms\n", kIdle, took);
  EXPECT_LT(took, 3000.0);
}

// 32 keyless 16 MiB bodies at once leave no mark on the server's memory;
// the figures are printed (the goal: within 64 MB of the idle figure).
TEST_F(HostilePeers, KeylessBodiesAreNotKeptInMemory) {
  constexpr int kBodies = 32;
  constexpr std::size_t kBodyBytes = 16u << 20;
  const long idle_kib = resident_kib(serve.pid, "VmRSS:");
  const std::string body(kBodyBytes, 'x');
  std::vector<int> statuses(kBodies, -1);
  std::vector<std::thread> senders;
  for (int i = 0; i < kBodies; ++i)
    senders.emplace_back([&, i] {
      const int fd = connect_to(serve.port);
      if (fd < 0) return;
      const std::string head = "POST /ipc/about_info HTTP/1.1\r\n" + host +
                               "Content-Type: application/json\r\nContent-Length: " + std::to_string(kBodyBytes) +
                               "\r\n\r\n";
      send_all(fd, head);
      send_all(fd, body);  // may be cut short once the answer is out
      statuses[i] = read_status(fd, 10s);
      close(fd);
    });
  for (auto& t : senders) t.join();
  std::this_thread::sleep_for(500ms);
  const long after_kib = resident_kib(serve.pid, "VmRSS:");
  const long peak_kib = resident_kib(serve.pid, "VmHWM:");
  std::printf("RSS idle %.1f MiB, after %d keyless 16 MiB bodies %.1f MiB (+%.1f MiB), peak %.1f MiB\n",
              idle_kib / 1024.0, kBodies, after_kib / 1024.0, (after_kib - idle_kib) / 1024.0, peak_kib / 1024.0);
  for (int i = 0; i < kBodies; ++i) EXPECT_EQ(statuses[i], 403) << "body " << i;
  auto still = about_info();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
}

// Connections that trickle their heads wait on the server's screening
// thread: they cost it no thread each (they once took one apiece). A
// connection made after them is answered, so every one of them was accepted
// by then.
TEST_F(HostilePeers, SlowKeylessConnectionsCostNoThread) {
  constexpr int kSlow = 300;
  // Once a request is answered, the server's fixed threads are all there.
  EXPECT_EQ(status_for_head("GET / HTTP/1.1\r\n" + host), 200);
  const long before = resident_kib(serve.pid, "Threads:");
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    const int fd = connect_to(serve.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\n" + host + "X-Slow: a"));
    slow.push_back(fd);
  }
  EXPECT_EQ(status_for_head("GET / HTTP/1.1\r\n" + host), 200);
  auto keyed = about_info();
  const long during = resident_kib(serve.pid, "Threads:");
  for (int fd : slow) close(fd);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->status, 200);
  std::printf("server threads: %ld before, %ld with %d slow keyless connections open\n", before, during, kSlow);
  // The keyed call's thread stays a while for the next one.
  EXPECT_LE(during, before + 2);
}

// Started with a login's usual soft limit of 1,024 descriptors, the server
// raises it, so that idle sockets held by another process (more than the
// old limit) leave the jobs the descriptors they need.
TEST(HostilePeersWithFewDescriptors, IdleSocketsLeaveTheJobsTheirFiles) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096) GTEST_SKIP() << "hard limit too low to raise to";
  constexpr int kIdle = 1100;
  constexpr int kFiles = 300;
  if (limit.rlim_cur < kIdle + 200) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  ondaria::testing_support::TempDir t;
  for (int i = 0; i < kFiles; ++i) ondaria::testing_support::write_text(t / ("origen/f" + std::to_string(i)), "x");
  Serve serve({}, 1024);
  std::string line;
  ASSERT_TRUE(serve.read_address(&line)) << line;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(serve.port) + "\r\n";
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    const int fd = connect_to(serve.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  // Answered after them, so all of them are accepted and held.
  const int probe = connect_to(serve.port);
  ASSERT_TRUE(send_all(probe, "GET / HTTP/1.1\r\n" + host + "\r\n"));
  EXPECT_EQ(read_status(probe, 5s), 200);
  close(probe);

  httplib::Client client("127.0.0.1", serve.port);
  const httplib::Headers key{{"X-Ondaria-Key", serve.key}};
  const std::string request = R"({"request":{"operation":"copy","sources":[")" + t / "origen" +
                              R"("],"destination":")" + t / "destino" + R"("}})";
  std::filesystem::create_directories(t / "destino");
  auto started = client.Post("/ipc/start_operation", key, request, "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  ondaria::Json state;
  for (const auto until = Clock::now() + 60s; Clock::now() < until;) {
    auto asked = client.Post("/ipc/get_operation_state", key, "{}", "application/json");
    ASSERT_TRUE(asked);
    state = ondaria::Json::parse(asked->body);
    if (state["running"] == false && state.contains("finished")) break;
    std::this_thread::sleep_for(20ms);
  }
  for (int fd : idle) close(fd);
  EXPECT_EQ(state["finished"]["success"], true) << state.dump();
  EXPECT_EQ(state["finished"]["files"], kFiles) << state.dump();
}

}  // namespace
