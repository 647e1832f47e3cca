/*
 * Implements the socket calls with poll, recv, send and shutdown. A caller waits for readiness
 * first, then moves bytes with the blocking or the non-blocking pair; the two waits differ in how
 * they treat a signal.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bridge/socket_io.hpp"

namespace ondaria {

bool wait_socket(socket_t sock, SocketWait what, std::chrono::milliseconds limit) {
  pollfd entry{sock, static_cast<short>(what == SocketWait::readable ? POLLIN : POLLOUT), 0};
  // A fixed end time lets a wait cut short by a signal resume with what is left: 500 ms
  // interrupted after 200 polls again for 300.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as no limit.
    const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

bool wait_any_readable(std::vector<SocketReadiness>& sockets, std::chrono::milliseconds limit) {
  std::vector<pollfd> entries;
  entries.reserve(sockets.size());
  for (const auto& s : sockets) entries.push_back({s.sock, POLLIN, 0});
  const int ready = poll(entries.data(), entries.size(), static_cast<int>(std::max<long long>(limit.count(), 0)));
  // A signal counts as success here, with no ready flag updated; the wait is not resumed.
  if (ready < 0) return errno == EINTR;
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = entries[i].revents != 0;
  return true;
}

long receive_now(socket_t sock, char* data, std::size_t size) {
  for (;;) {
    const long n = recv(sock, data, size, MSG_DONTWAIT);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long send_now(socket_t sock, const char* data, std::size_t size) {
  // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE, which by
  // default ends the process.
  return send(sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool make_wake_pair(socket_t& waiting, socket_t& waking) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return false;
  waiting = pair[0];
  waking = pair[1];
  return true;
}

long receive_some(socket_t sock, char* data, std::size_t size) {
  for (;;) {
    const long n = recv(sock, data, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long send_some(socket_t sock, const char* data, std::size_t size) {
  for (;;) {
    const long n = send(sock, data, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Linux takes a new backlog from a second listen on the same socket.
bool widen_listen_queue(socket_t sock, int backlog) { return listen(sock, backlog) == 0; }

void stop_sending(socket_t sock) { shutdown(sock, SHUT_WR); }

// The descriptor stays open after this, so close_socket is still needed to free it.
void cut_socket(socket_t sock) { shutdown(sock, SHUT_RDWR); }

void close_socket(socket_t sock) { close(sock); }

}  // namespace ondaria
