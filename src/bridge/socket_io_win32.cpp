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
