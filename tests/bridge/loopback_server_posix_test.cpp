// The bridge's connection handling with short limits: a request that
// trickles in is cut off when its time is up, one that never ends however
// fast it comes is refused or cut, heads past their limits are refused at
// once, an idle connection ends, and stopping the server cuts every
// connection still open.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/loopback_server.hpp"
#include "support/raw_http_posix.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::connect_to;
using testing_support::read_status;
using testing_support::send_all;

// Waits up to `limit` for the server to end the connection; how long that took.
std::chrono::milliseconds time_until_closed(int fd, std::chrono::milliseconds limit,
                                            const std::function<void()>& meanwhile = {}) {
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    if (meanwhile) meanwhile();
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 100) > 0) {
      char buffer[256];
      if (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
  }
  return limit;
}

class LoopbackServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    listener = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    server.stop();
    if (listener.joinable()) listener.join();
  }

  LoopbackServer server{ConnectionLimits{.request_read = 600ms, .idle = 600ms, .write = 1000ms}};
  std::thread listener;
  int port = 0;
};

TEST_F(LoopbackServerTest, ARequestThatTricklesInIsCutOffWhenItsTimeIsUp) {
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  // A byte every 100 ms: no single read waits long, the whole never ends.
  auto last = Clock::now();
  const auto took = time_until_closed(fd, 5s, [&] {
    if (Clock::now() - last >= 100ms) {
      send(fd, "a", 1, MSG_NOSIGNAL);
      last = Clock::now();
    }
  });
  close(fd);
  EXPECT_LT(took, 3s) << "a trickling request held its connection";
}

// Sends `start`, then `pattern` over and over as fast as the socket takes
// it, until `stop` is set or the server ends the connection.
void flood(int fd, const std::string& start, const std::string& pattern, const std::atomic<bool>& stop) {
  if (!send_all(fd, start)) return;
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += pattern;
  while (!stop) {
    pollfd entry{fd, POLLOUT, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
  }
}

// Each of these never ends and comes at full speed, so no single read ever
// waits: the head's limits refuse it at once, the server stores none of it.
TEST_F(LoopbackServerTest, ARequestThatNeverEndsIsRefusedHoweverFastItComes) {
  struct Case {
    const char* what;
    std::string start;
    std::string pattern;
    int status;
  };
  const std::vector<Case> cases = {
      {"header lines", "GET / HTTP/1.1\r\nHost: x\r\n", "a:b\r\n", 431},
      {"request line", "GET /", "a", 414},
      {"header value", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: ", "a", 431},
  };
  for (const auto& c : cases) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop = false;
    std::thread sender([&] { flood(fd, c.start, c.pattern, stop); });
    EXPECT_EQ(read_status(fd, 3s), c.status) << c.what;
    EXPECT_LT(time_until_closed(fd, 5s), 4s) << c.what << ": the connection stayed open";
    stop = true;
    sender.join();
    close(fd);
  }
}

// A server whose request and idle limits are far off: what is refused below
// is refused from the head itself, not when time runs out.
class LastingServer {
 public:
  explicit LastingServer(const std::function<void(LoopbackServer&)>& configure = {}) {
    if (configure) configure(server);
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    port = server.bind_to_any_port("127.0.0.1");
    server.widen_listen_queue();  // hundreds of connections come at once below
    listener = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LastingServer() {
    server.stop();
    listener.join();
  }
  int status_for(const std::string& request) const {
    const int fd = connect_to(port);
    if (fd < 0) return -1;
    const int status = send_all(fd, request) ? read_status(fd, 2s) : -1;
    close(fd);
    return status;
  }

  LoopbackServer server{ConnectionLimits{.request_read = 60s, .idle = 60s}};
  std::thread listener;
  int port = 0;
};

std::string headers(int count, std::size_t value_bytes = 1) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "X-" + std::to_string(i) + ": " + std::string(value_bytes, 'v') + "\r\n";
  return out;
}

TEST(LoopbackServerHeads, HeadsPastTheirLimitsOrAmbiguousAreRefusedAtOnce) {
  LastingServer lasting;
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"plain", get + "\r\n", 200},
      {"100 more headers", "GET / HTTP/1.1\r\n" + headers(100) + "\r\n", 200},
      {"101 headers", "GET / HTTP/1.1\r\n" + headers(101) + "\r\n", 431},
      {"a 64 KB request line", "GET /" + std::string(64 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a 64 KB request line alone", "GET /" + std::string(64 * 1024, 'a'), 414},
      {"a 9 KB header", get + "X-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n", 431},
      {"nine 8,000-byte headers (over 64 KiB)", get + headers(9, 8000) + "\r\n", 431},
      {"eight of them", get + headers(8, 8000) + "\r\n", 200},
      {"two Host headers", get + "Host: evil.example\r\n\r\n", 400},
      {"Host twice in other letter case", get + "host: x\r\n\r\n", 400},
      {"two Content-Length headers", get + "Content-Length: 0\r\nContent-Length: 40\r\n\r\n", 400},
      {"one Content-Length", get + "Content-Length: 0\r\n\r\n", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(lasting.status_for(c.request), c.status) << c.what;
}

long threads_of_this_process() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  return -1;
}

// Every status line of what comes back until the server ends the connection
// or `limit` passes.
std::vector<int> statuses_until_closed(int fd, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<int> out;
  for (std::size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1))
    out.push_back(std::stoi(got.substr(at + 9, 3)));
  return out;
}

class KeyedServer : public LastingServer {
 public:
  KeyedServer() : LastingServer([](LoopbackServer& s) {
    s.set_key_check([](const RequestHead& head) { return head.header("X-Key") == "k"; });
  }) {}
};

// Sockets without the key wait on the screening thread, idle or halfway
// through their head: they cost no thread each. A keyed connection has a
// thread of its own while it lasts.
TEST(LoopbackServerThreads, ConnectionsWithoutTheKeyCostNoThread) {
  KeyedServer keyed;
  // Once a request is answered, the server's fixed threads are all there.
  EXPECT_EQ(keyed.status_for("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
  const long before = threads_of_this_process();
  constexpr int kEach = 150;
  std::vector<int> held;
  for (int i = 0; i < 2 * kEach; ++i) {
    const int fd = connect_to(keyed.port);
    ASSERT_GE(fd, 0);
    if (i % 2) {
      ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: a"));
    }
    held.push_back(fd);
  }
  for (int i = 0; i < 500 && keyed.server.open_connections() < held.size(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(keyed.server.open_connections(), held.size());
  EXPECT_LE(threads_of_this_process(), before) << "connections without the key took threads";
  EXPECT_EQ(keyed.status_for("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);

  const int page = connect_to(keyed.port);
  ASSERT_TRUE(send_all(page, "GET / HTTP/1.1\r\nHost: x\r\nX-Key: k\r\n\r\n"));
  EXPECT_EQ(read_status(page, 2s), 200);
  EXPECT_EQ(keyed.server.connection_threads(), 1u);
  close(page);
  for (int i = 0; i < 500 && keyed.server.connection_threads() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(keyed.server.connection_threads(), 0u);
  for (int fd : held) close(fd);
}

// Requests sent back to back in one piece are each answered once, in
// order, with or without the key; a later head past its limits is still
// refused at once.
TEST(LoopbackServerThreads, RequestsSentTogetherAreEachAnswered) {
  KeyedServer keyed;
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  const std::string big = "GET / HTTP/1.1\r\nHost: x\r\n" + headers(101) + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> statuses;
  };
  const std::vector<Case> cases = {
      {"three without the key", get + "\r\n" + get + "\r\n" + get + "Connection: close\r\n\r\n", {200, 200, 200}},
      {"three with it", get + "X-Key: k\r\n\r\n" + get + "\r\n" + get + "Connection: close\r\n\r\n", {200, 200, 200}},
      {"without it, then too many headers", get + "\r\n" + big + get + "\r\n", {200, 431}},
      {"with it, then too many headers", get + "X-Key: k\r\n\r\n" + big + get + "\r\n", {200, 431}},
      {"two hosts after a good one", get + "X-Key: k\r\n\r\n" + get + "Host: y\r\n\r\n", {200, 400}},
  };
  for (const auto& c : cases) {
    const int fd = connect_to(keyed.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, c.bytes)) << c.what;
    EXPECT_EQ(statuses_until_closed(fd, 3s), c.statuses) << c.what;
    close(fd);
  }
}

TEST_F(LoopbackServerTest, AnIdleConnectionEndsAfterServing) {
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(read_status(fd, 2s), 200);
  EXPECT_LT(time_until_closed(fd, 5s), 3s) << "an idle connection stayed open";
  close(fd);
}

TEST_F(LoopbackServerTest, StoppingCutsOpenConnectionsAtOnce) {
  LoopbackServer lasting{ConnectionLimits{.request_read = 60s, .idle = 60s}};
  const int lasting_port = lasting.bind_to_any_port("127.0.0.1");
  std::thread lasting_listener([&] { lasting.listen_after_bind(); });
  while (!lasting.is_running()) std::this_thread::sleep_for(1ms);
  const int idle = connect_to(lasting_port);
  const int halfway = connect_to(lasting_port);
  ASSERT_GE(idle, 0);
  ASSERT_GE(halfway, 0);
  ASSERT_TRUE(send_all(halfway, "GET / HTTP/1.1\r\nHost: x\r\n"));
  for (int i = 0; i < 200 && lasting.open_connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(lasting.open_connections(), 2u);
  const auto start = Clock::now();
  lasting.stop();
  lasting_listener.join();
  EXPECT_LT(Clock::now() - start, 2s) << "stopping waited for connections that had a minute left";
  EXPECT_EQ(lasting.open_connections(), 0u);
  close(idle);
  close(halfway);
}

}  // namespace
}  // namespace ondaria
