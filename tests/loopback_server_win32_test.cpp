// The bridge's connection handling on Windows: a head past its limits or
// ambiguous is answered from the head itself, at once, while the request's
// own time limit is far off.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bridge/loopback_server.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;

SOCKET connect_to(int port) {
  SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock != INVALID_SOCKET && connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return sock;
  if (sock != INVALID_SOCKET) closesocket(sock);
  return INVALID_SOCKET;
}

bool send_all(SOCKET sock, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const int n = send(sock, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The status of the answer's first line, or 0 when none came within `limit_ms`.
int read_status(SOCKET sock, int limit_ms) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (got.find("\r\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    WSAPOLLFD entry{sock, POLLRDNORM, 0};
    if (left <= 0 || WSAPoll(&entry, 1, static_cast<INT>(left)) <= 0) return 0;
    char buffer[512];
    const int n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  return std::sscanf(got.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

TEST(LoopbackServerWin32, HeadsPastTheirLimitsOrAmbiguousAreRefusedAtOnce) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  LoopbackServer server{ConnectionLimits{.request_read = 60s, .idle = 60s}};
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"plain", get + "\r\n", 200},
      {"a 64 KB request line", "GET /" + std::string(64 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a 9 KB header", get + "X-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n", 431},
      {"two Host headers", get + "Host: evil.example\r\n\r\n", 400},
      {"two Content-Length headers", get + "Content-Length: 0\r\nContent-Length: 40\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const SOCKET sock = connect_to(port);
    ASSERT_NE(sock, INVALID_SOCKET) << c.what;
    EXPECT_TRUE(send_all(sock, c.request)) << c.what;
    EXPECT_EQ(read_status(sock, 3000), c.status) << c.what;
    closesocket(sock);
  }
  server.stop();
  listener.join();
  WSACleanup();
}

}  // namespace
}  // namespace ondaria
