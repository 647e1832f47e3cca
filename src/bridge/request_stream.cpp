/*
 * Feeds the HTTP library one request at a time from a connection whose bytes may already be partly
 * read. start_request sets the deadline and a fresh scanner, read_head then gathers bytes into the
 * connection's unread buffer, and read hands those out before turning to the socket. taken_ marks
 * how far that buffer has been consumed, and drop_taken removes that part so the rest stays for
 * the next request.
 */
#include "bridge/request_stream.hpp"

#include <algorithm>

#include "bridge/loopback_server.hpp"
#include "bridge/socket_io.hpp"

namespace ondaria {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 16 * 1024;

}  // namespace

RequestStream::RequestStream(Connection& connection, const ConnectionLimits& limits)
    : connection_(connection), limits_(limits) {}

void RequestStream::start_request() {
  // The new scanner counts from the start of unread, so consumed bytes must go first.
  drop_taken();
  connection_.scanner = HeadScanner(limits_.head);
  connection_.until = Clock::now() + limits_.request_read;
}

void RequestStream::drop_taken() {
  connection_.unread.erase(0, taken_);
  taken_ = 0;
}

HeadScan RequestStream::read_head() {
  for (;;) {
    // Scanning comes before reading because a whole head may already be waiting in unread;
    // receiving first could wait for bytes the peer has no reason to send.
    const HeadScan scan = connection_.scanner.scan(connection_.unread);
    if (scan.verdict != HeadVerdict::incomplete || !receive_more()) return scan;
  }
}

bool RequestStream::is_readable() const { return has_unread() || socket_readable(); }

bool RequestStream::is_writable() const { return wait_socket(connection_.sock, SocketWait::writable, limits_.write); }

ssize_t RequestStream::read(char* data, size_t size) {
  // Buffered bytes are returned alone, even if fewer than `size`, without checking the deadline or
  // waiting on the socket.
  if (has_unread()) {
    const std::size_t n = std::min(size, connection_.unread.size() - taken_);
    std::copy_n(connection_.unread.data() + taken_, n, data);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }
  const long n = socket_readable() ? receive_some(connection_.sock, data, size) : -1;
  if (n <= 0) broken_ = true;
  return n;
}

ssize_t RequestStream::write(const char* data, size_t size) {
  // The wait here is limits_.write for each piece, independent of the request's deadline.
  const long n = is_writable() ? send_some(connection_.sock, data, size) : -1;
  if (n < 0) broken_ = true;
  return n;
}

bool RequestStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(bytes.data(), bytes.size());
    // Stops on zero as well, which would otherwise loop forever; part of the bytes may already
    // have gone out.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  socket_address(connection_.sock, true, ip, port);
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  socket_address(connection_.sock, false, ip, port);
}

// A poll that waits no time still says "readable" while bytes wait: the
// request's end is checked first, or a fast sender would never meet it.
bool RequestStream::socket_readable() const {
  // The cast drops fractions, so 0.9 ms left counts as no time.
  const auto left = std::chrono::duration_cast<milliseconds>(connection_.until - Clock::now());
  return left > milliseconds(0) && wait_socket(connection_.sock, SocketWait::readable, left);
}

bool RequestStream::receive_more() {
  // Running out of time leaves broken_ unset here, unlike in read; only the peer's end or an error
  // sets it below.
  if (!socket_readable()) return false;
  char chunk[kReadChunk];
  const long n = receive_some(connection_.sock, chunk, sizeof chunk);
  if (n <= 0) {
    broken_ = true;
    return false;
  }
  connection_.unread.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::string_view refusal_for(HeadVerdict verdict) {
  switch (verdict) {
    case HeadVerdict::line_too_long:
      return "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    case HeadVerdict::headers_too_large:
      return "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    default:
      return "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  }
}

}  // namespace ondaria
