// The bridge's connection handling with short limits: a request that
// trickles in is cut off when its time is up, an idle connection ends, and
// stopping the server cuts every connection still open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
