// The bridge's connection handling on Windows: a head past its limits or
// ambiguous is answered from the head itself, at once, while the request's
// own time limit is far off; connections without the key cost no thread.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <tlhelp32.h>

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

// Needs a successful WSAStartup first. The caller owns the returned socket and must close it; when
// connecting fails, the socket is closed here and INVALID_SOCKET comes back.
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

// send may take only part of the bytes, so each pass goes on from the count already taken. An
// error ends it with false; an empty string sends nothing and gives true.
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
  // One deadline covers the whole wait: a status line that arrives in pieces gets only the time
  // still left, not a fresh limit for each piece.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (got.find("\r\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    WSAPOLLFD entry{sock, POLLRDNORM, 0};
    // The check on `left` must come first, because WSAPoll takes a negative timeout as waiting
    // without end.
    if (left <= 0 || WSAPoll(&entry, 1, static_cast<INT>(left)) <= 0) return 0;
    char buffer[512];
    const int n = recv(sock, buffer, sizeof buffer, 0);
    // Zero means the server closed the connection; without a full first line by then, there is no
    // status to give.
    if (n <= 0) return 0;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  // The minor version is read but not stored or counted, so "HTTP/1.1 414 ..." makes one
  // conversion, 414.
  return std::sscanf(got.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

// The snapshot holds the threads of the whole system, so entries are filtered by their owner
// process. Gives -1 when no snapshot can be taken.
long threads_of_this_process() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is filled in beforehand.
  entry.dwSize = sizeof entry;
  long count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Compares the thread count before and during 300 connections whose heads never end. The 60 s
// limits far exceed the waits here, so the slow connections are still within their time when the
// threads are counted.
TEST(LoopbackServerWin32, SlowConnectionsWithoutTheKeyCostNoThread) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  LoopbackServer server{ConnectionLimits{.request_read = 60s, .idle = 60s}};
  // The key does not decide the answer here: the first request carries none and still gets 200.
  server.set_key_check([](const RequestHead& head) { return head.header("X-Key") == "k"; });
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // listen_after_bind blocks until stop() is called, so it needs a thread of its own.
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);
  // Once a request is answered, the server's fixed threads are all there.
  const SOCKET first = connect_to(port);
  ASSERT_NE(first, INVALID_SOCKET);
  EXPECT_TRUE(send_all(first, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(read_status(first, 3000), 200);
  closesocket(first);
  const long before = threads_of_this_process();

  std::vector<SOCKET> slow;
  for (int i = 0; i < 300; ++i) {
    const SOCKET sock = connect_to(port);
    ASSERT_NE(sock, INVALID_SOCKET) << "connection " << i;
    // The text stops inside a header value, with no blank line, so the server still has an
    // unfinished head to wait for.
    EXPECT_TRUE(send_all(sock, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: a"));
    slow.push_back(sock);
  }
  // Answered after them: every one of them was accepted by then.
  const SOCKET probe = connect_to(port);
  ASSERT_NE(probe, INVALID_SOCKET);
  EXPECT_TRUE(send_all(probe, "GET / HTTP/1.1\r\nHost: x\r\nX-Key: k\r\n\r\n"));
  EXPECT_EQ(read_status(probe, 3000), 200);
  // Taken while the probe and the slow sockets are all still open.
  const long during = threads_of_this_process();
  std::printf("threads: %ld before, %ld with 300 slow connections without the key and one with it\n", before, during);
  // The one extra thread allowed is for the probe, which has the key; a thread per slow connection
  // would add about 300.
  EXPECT_LE(during, before + 1) << "connections without the key took threads";
  closesocket(probe);
  for (SOCKET sock : slow) closesocket(sock);
  // stop() has to come before join(), which would otherwise wait forever for the listener.
  server.stop();
  listener.join();
  WSACleanup();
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

  // Left without the closing blank line, so each case can add its own headers and then end the
  // head.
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
    // A server that held its answer until the 60 s limit would give 0 here after 3 s, which
    // matches no case.
    EXPECT_EQ(read_status(sock, 3000), c.status) << c.what;
    closesocket(sock);
  }
  server.stop();
  listener.join();
  WSACleanup();
}

}  // namespace
}  // namespace ondaria
