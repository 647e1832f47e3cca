#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "bridge/socket_io.hpp"

namespace ondaria {

bool wait_socket(socket_t sock, SocketWait what, std::chrono::milliseconds limit) {
  WSAPOLLFD entry{sock, static_cast<SHORT>(what == SocketWait::readable ? POLLRDNORM : POLLWRNORM), 0};
  return WSAPoll(&entry, 1, static_cast<INT>(std::max<long long>(limit.count(), 0))) > 0;
}

bool wait_any_readable(std::vector<SocketReadiness>& sockets, std::chrono::milliseconds limit) {
  std::vector<WSAPOLLFD> entries;
  entries.reserve(sockets.size());
  for (const auto& s : sockets) entries.push_back({s.sock, POLLRDNORM, 0});
  const int ready = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()),
                            static_cast<INT>(std::max<long long>(limit.count(), 0)));
  if (ready == SOCKET_ERROR) return false;
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = entries[i].revents != 0;
  return true;
}

// A socket a wait found ready has bytes (or its end) waiting: recv returns at once.
long receive_now(socket_t sock, char* data, std::size_t size) { return receive_some(sock, data, size); }

// Only used for a short answer on a connection that has sent nothing back yet.
long send_now(socket_t sock, const char* data, std::size_t size) { return send_some(sock, data, size); }

namespace {

sockaddr_in loopback_any_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

// No socket pair here: a loopback connection to a listener of our own,
// checked to be ours, since any local process may connect to it meanwhile.
bool make_wake_pair(socket_t& waiting, socket_t& waking) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address = loopback_any_port();
  int size = sizeof address;
  SOCKET client = INVALID_SOCKET;
  SOCKET accepted = INVALID_SOCKET;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 8) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in own{};
    int own_size = sizeof own;
    if (client != INVALID_SOCKET && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(client, reinterpret_cast<sockaddr*>(&own), &own_size) == 0) {
      for (int tries = 0; tries < 8 && accepted == INVALID_SOCKET; ++tries) {
        sockaddr_in peer{};
        int peer_size = sizeof peer;
        SOCKET candidate = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_size);
        if (candidate == INVALID_SOCKET) break;
        if (same_address(peer, own)) {
          accepted = candidate;
        } else {
          closesocket(candidate);
        }
      }
    }
  }
  closesocket(listener);
  if (accepted == INVALID_SOCKET) {
    if (client != INVALID_SOCKET) closesocket(client);
    return false;
  }
  u_long non_blocking = 1;
  ioctlsocket(client, FIONBIO, &non_blocking);
  ioctlsocket(accepted, FIONBIO, &non_blocking);
  waiting = accepted;
  waking = client;
  return true;
}

long receive_some(socket_t sock, char* data, std::size_t size) {
  return recv(sock, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

long send_some(socket_t sock, const char* data, std::size_t size) {
  return send(sock, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

// Windows keeps the backlog of the first listen: the library's is set at
// build time instead (CPPHTTPLIB_LISTEN_BACKLOG).
bool widen_listen_queue(socket_t, int) { return false; }

void stop_sending(socket_t sock) { shutdown(sock, SD_SEND); }

void cut_socket(socket_t sock) { shutdown(sock, SD_BOTH); }

void close_socket(socket_t sock) { closesocket(sock); }

}  // namespace ondaria
