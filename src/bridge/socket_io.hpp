#pragma once
// The few socket calls the bridge's connection loop makes itself, so that it
// can wait with a deadline of its own and cut a connection from another thread.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace ondaria {

enum class SocketWait { readable, writable };

// True when the socket is ready (or the peer has gone) within `limit`.
bool wait_socket(socket_t sock, SocketWait what, std::chrono::milliseconds limit);
// What recv/send return: bytes moved, 0 at the peer's end, negative on error.
long receive_some(socket_t sock, char* data, std::size_t size);
long send_some(socket_t sock, const char* data, std::size_t size);
// Lets up to `backlog` connections wait to be accepted on a listening socket;
// false where the system keeps the first figure it was given.
bool widen_listen_queue(socket_t sock, int backlog);
// Sends the end of the stream; reading goes on.
void stop_sending(socket_t sock);
// Ends both directions at once: a read or write waiting on it returns.
void cut_socket(socket_t sock);
void close_socket(socket_t sock);
// The IPv4 address and port of either end; empty and 0 when unknown.
void socket_address(socket_t sock, bool peer, std::string& ip, int& port);

}  // namespace ondaria
