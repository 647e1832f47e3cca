#pragma once
// A connection between its requests, and the stream the HTTP library reads
// one request of it through.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/request_checks.hpp"

namespace ondaria {

struct ConnectionLimits;

// Whoever serves a connection at the moment owns it: the screening loop,
// a worker, or the connection's own thread.
struct Connection {
  socket_t sock = INVALID_SOCKET;
  // Read from the socket and not yet taken by a request: the start of the
  // next request's head, and whatever came after it.
  std::string unread;
  HeadScanner scanner;
  // The end of the wait for a request, of the request, or of throwing away
  // what is left of one, as it stands.
  std::chrono::steady_clock::time_point until{};
  int requests_left = 0;
  bool claimed = false;
};

// httplib reads and writes a connection through a Stream. This one ends a
// read when the request's time is up, however fast the peer sends, and
// first gives out the bytes already read while its head was looked at (the
// start of a next request stays for that one).
class RequestStream : public httplib::Stream {
 public:
  RequestStream(Connection& connection, const ConnectionLimits& limits);

  bool has_unread() const { return taken_ < connection_.unread.size(); }
  // The request's time starts now; what it already took is dropped.
  void start_request();
  // Reads on until the head is whole or breaks a limit. Incomplete when the
  // time ran out, or the peer ended or failed, first.
  HeadScan read_head();
  // Leaves in the connection only what no request has taken.
  void drop_taken();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* data, size_t size) override;
  ssize_t write(const char* data, size_t size) override;
  bool write_all(std::string_view bytes);
  // A read that found the end, an error or no time left: the library may
  // still answer (400, say), but nothing more is read from this connection.
  bool broken() const { return broken_; }

  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return connection_.sock; }

 private:
  bool socket_readable() const;
  bool receive_more();

  Connection& connection_;
  const ConnectionLimits& limits_;
  std::size_t taken_ = 0;
  bool broken_ = false;
};

// The answer to a head refused before the library saw it; the connection
// ends with it.
std::string_view refusal_for(HeadVerdict verdict);

}  // namespace ondaria
