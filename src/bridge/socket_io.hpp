#pragma once
// The few socket calls the bridge's connection loop makes itself, so that it
// can wait with a deadline of its own and cut a connection from another thread.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace ondaria {

enum class SocketWait { readable, writable };

// True when the socket is ready (or the peer has gone) within `limit`.
bool wait_socket(socket_t sock, SocketWait what, std::chrono::milliseconds limit);
// One entry of a wait on many sockets: set when the socket has bytes to read
// (or its peer has gone).
struct SocketReadiness {
  socket_t sock;
  bool ready = false;
};
// Waits up to `limit` until one of `sockets` is ready, and marks those that
// are. False when the wait itself failed.
bool wait_any_readable(std::vector<SocketReadiness>& sockets, std::chrono::milliseconds limit);
// What recv/send return: bytes moved, 0 at the peer's end, negative on error.
long receive_some(socket_t sock, char* data, std::size_t size);
long send_some(socket_t sock, const char* data, std::size_t size);
// The same, never waiting: for a socket a wait has just found ready, or a
// few bytes that fit in an empty send buffer.
long receive_now(socket_t sock, char* data, std::size_t size);
long send_now(socket_t sock, const char* data, std::size_t size);
// Two connected sockets: a byte sent on the second wakes a wait on the
// first. False when none could be made.
bool make_wake_pair(socket_t& waiting, socket_t& waking);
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
