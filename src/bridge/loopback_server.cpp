#include "bridge/loopback_server.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "bridge/socket_io.hpp"

namespace ondaria {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Set by a handler on the connection's own thread, read by its loop.
thread_local bool close_requested = false;
// The connection the calling thread serves (each has a thread of its own).
thread_local socket_t served_socket = INVALID_SOCKET;

void discard_rest(socket_t sock, const ConnectionLimits& limits) {
  stop_sending(sock);
  const auto until = Clock::now() + limits.discard_time;
  char sink[16 * 1024];
  for (std::size_t taken = 0; taken < limits.discard_bytes;) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    if (left <= milliseconds(0) || !wait_socket(sock, SocketWait::readable, left)) return;
    const long n = receive_some(sock, sink, sizeof sink);
    if (n <= 0) return;
    taken += static_cast<std::size_t>(n);
  }
}

// The answer to a head refused before the library saw it; the connection
// ends with it.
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

}  // namespace

// httplib reads and writes a connection through a Stream. This one ends a
// read when the request's time is up, however fast the peer sends, and
// first gives out the bytes already read while its head was looked at (and
// whatever came after it: the start of a next request stays for that one).
class LoopbackServer::RequestStream : public httplib::Stream {
 public:
  RequestStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  bool has_unread() const { return taken_ < buffer_.size(); }

  void start_request() {
    buffer_.erase(0, taken_);
    taken_ = 0;
    read_until_ = Clock::now() + limits_.request_read;
  }

  // Reads on until the head is whole or breaks a limit. Incomplete when the
  // time ran out or the peer ended or failed first.
  HeadScan read_head() {
    HeadScanner scanner(limits_.head);
    for (;;) {
      const HeadScan scan = scanner.scan(buffer_);
      if (scan.verdict != HeadVerdict::incomplete || !receive_more()) return scan;
    }
  }

  bool is_readable() const override { return has_unread() || socket_readable(); }
  bool is_writable() const override { return wait_socket(sock_, SocketWait::writable, limits_.write); }

  ssize_t read(char* data, size_t size) override {
    if (has_unread()) {
      const std::size_t n = std::min(size, buffer_.size() - taken_);
      std::copy_n(buffer_.data() + taken_, n, data);
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    const long n = socket_readable() ? receive_some(sock_, data, size) : -1;
    if (n <= 0) broken_ = true;
    return n;
  }

  ssize_t write(const char* data, size_t size) override {
    const long n = is_writable() ? send_some(sock_, data, size) : -1;
    if (n < 0) broken_ = true;
    return n;
  }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // A read that found the end, an error or no time left: the library may
  // still answer (400, say), but nothing more is read from this connection.
  bool broken() const { return broken_; }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { socket_address(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { socket_address(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr std::size_t kReadChunk = 16 * 1024;

  // A poll that waits no time still says "readable" while bytes wait: the
  // request's end is checked first, or a fast sender would never meet it.
  bool socket_readable() const {
    const auto left = std::chrono::duration_cast<milliseconds>(read_until_ - Clock::now());
    return left > milliseconds(0) && wait_socket(sock_, SocketWait::readable, left);
  }

  bool receive_more() {
    if (!socket_readable()) return false;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadChunk);
    const long n = receive_some(sock_, buffer_.data() + had, kReadChunk);
    buffer_.resize(had + static_cast<std::size_t>(std::max(n, 0L)));
    if (n <= 0) broken_ = true;
    return n > 0;
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  std::string buffer_;  // read from the socket; the first `taken_` bytes given out
  std::size_t taken_ = 0;
  Clock::time_point read_until_ = Clock::now();
  bool broken_ = false;
};

// The server's task queue: a thread per accepted connection, never a queue
// behind busy workers. The server's own cap keeps their number bounded.
class LoopbackServer::ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(LoopbackServer& server) : server_(server) {}

  void enqueue(std::function<void()> fn) override {
    LoopbackServer& server = server_;
    server.connection_thread_started();
    try {
      std::thread([&server, fn] {
        fn();
        server.connection_thread_ended();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the connection is served (or refused) here, so
      // that its socket is not left open; accepting waits meanwhile.
      fn();
      server.connection_thread_ended();
    }
  }

  void shutdown() override { server_.end_connections(); }

 private:
  LoopbackServer& server_;
};

ConnectionLimits fitted_to_open_files(ConnectionLimits limits, std::size_t open_files) {
  const std::size_t reserve = std::max<std::size_t>(256, open_files / 4);
  const std::size_t budget = open_files > reserve ? open_files - reserve : 0;
  if (limits.connections + limits.unclaimed_connections <= budget) return limits;
  // The page needs few keyed connections; the keyless ones are screened.
  limits.connections = std::max<std::size_t>(1, std::min(limits.connections, budget / 4));
  limits.unclaimed_connections = std::max<std::size_t>(1, std::min(limits.unclaimed_connections, budget - std::min(budget, limits.connections)));
  return limits;
}

LoopbackServer::LoopbackServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new ConnectionThreads(*this); };
}

LoopbackServer::~LoopbackServer() { end_connections(); }

void LoopbackServer::close_after_answer() { close_requested = true; }

std::size_t LoopbackServer::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

void LoopbackServer::connection_thread_started() {
  std::lock_guard lock(mutex_);
  ++threads_;
}

void LoopbackServer::connection_thread_ended() {
  std::lock_guard lock(mutex_);
  if (--threads_ == 0) all_ended_.notify_all();
}

void LoopbackServer::widen_listen_queue() { ondaria::widen_listen_queue(svr_sock_, limits_.listen_queue); }

bool LoopbackServer::admit(socket_t sock) {
  std::lock_guard lock(mutex_);
  if (ending_ || open_.size() - claimed_.size() >= limits_.unclaimed_connections) return false;
  open_.insert(sock);
  return true;
}

bool LoopbackServer::claim_slot() {
  std::lock_guard lock(mutex_);
  if (served_socket == INVALID_SOCKET || claimed_.contains(served_socket)) return true;
  if (claimed_.size() >= limits_.connections) return false;
  claimed_.insert(served_socket);
  return true;
}

void LoopbackServer::release(socket_t sock) {
  std::lock_guard lock(mutex_);
  open_.erase(sock);
  claimed_.erase(sock);
}

void LoopbackServer::end_connections() {
  std::unique_lock lock(mutex_);
  ending_ = true;
  for (socket_t sock : open_) cut_socket(sock);
  all_ended_.wait(lock, [&] { return threads_ == 0; });
  ending_ = false;  // the server may listen again
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  bool served = false;
  if (admit(sock)) {
    served_socket = sock;
    RequestStream stream(sock, limits_);
    for (int left = limits_.requests_per_connection; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!stream.has_unread() && !wait_socket(sock, SocketWait::readable, limits_.idle)) break;
      stream.start_request();
      const HeadScan head = stream.read_head();
      if (head.verdict == HeadVerdict::incomplete) break;  // out of time, or the peer went
      if (head.verdict != HeadVerdict::complete) {
        if (stream.write_all(refusal_for(head.verdict))) discard_rest(sock, limits_);
        break;
      }
      close_requested = false;
      bool peer_closes = false;
      served = process_request(stream, left == 1, peer_closes, nullptr);
      if (close_requested) discard_rest(sock, limits_);
      if (!served || peer_closes || close_requested || stream.broken()) break;
    }
    release(sock);
    served_socket = INVALID_SOCKET;
  }
  cut_socket(sock);
  close_socket(sock);
  return served;
}

}  // namespace ondaria
