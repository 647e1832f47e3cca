// The same calls on both systems: httplib.h brings each one's socket headers.
#include <string>

#include "bridge/socket_io.hpp"

namespace ondaria {

void socket_address(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? getpeername(sock, raw, &length) : getsockname(sock, raw, &length);
  char text[INET_ADDRSTRLEN] = {};
  if (got != 0 || address.sin_family != AF_INET || !inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
    ip.clear();
    port = 0;
    return;
  }
  ip = text;
  port = ntohs(address.sin_port);
}

}  // namespace ondaria
