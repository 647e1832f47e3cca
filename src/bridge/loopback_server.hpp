#pragma once
// cpp-httplib's server with connections handled as a local page needs them
// when other local processes may be hostile: each connection on a thread of
// its own, so an idle or slow one never delays another (a fixed pool of
// workers is held by a few dozen sockets); a request's line, headers and body
// read within one time limit, however slowly they trickle in; every
// connection cut at once when the server stops.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

#include <string_view>

#include "bridge/request_checks.hpp"

namespace ondaria {

// The server below overrides the library's connection loop and reads its
// protected members (process_request, svr_sock_, new_task_queue), which are
// not part of its stable interface: a new version must be checked by hand.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "LoopbackServer relies on cpp-httplib 0.11.4 internals; check them against this version");

struct ConnectionLimits {
  // Whole request (line, headers, body) from its first byte, however fast
  // its bytes come.
  std::chrono::milliseconds request_read{10000};
  // The request line and headers: past these, the request is refused at
  // once (414, 431), before the library stores a header of it.
  HeadLimits head{};
  // Quiet time allowed before a connection's next request.
  std::chrono::milliseconds idle{5000};
  // Time allowed for each piece of an answer to go out.
  std::chrono::milliseconds write{5000};
  // Connections that have shown the key (claimed a slot): beyond this many,
  // a further claim is refused.
  std::size_t connections = 512;
  // Connections that have not shown it yet: beyond this many, a new
  // connection is closed at once. Each lives at most its idle or read limit,
  // so a local process holding many cannot take the page's slots.
  std::size_t unclaimed_connections = 4096;
  int requests_per_connection = 100;
  int listen_queue = 512;
  // After an answer that left a body unread, how long and how much of it is
  // read and thrown away, so that the peer can read the answer rather than
  // have its connection reset under it.
  std::chrono::milliseconds discard_time{2000};
  std::size_t discard_bytes = 64 * 1024 * 1024;
};

// The limits for a process that may hold `open_files` descriptors: the caps
// unchanged when they fit well below it, lowered otherwise, so that idle
// connections never take the descriptors the jobs' files need (a quarter of
// the limit, at least 256, stays for them).
ConnectionLimits fitted_to_open_files(ConnectionLimits limits, std::size_t open_files);

class LoopbackServer : public httplib::Server {
 public:
  explicit LoopbackServer(ConnectionLimits limits = {});
  ~LoopbackServer() override;

  // Called from a handler: the connection ends after this answer. For a
  // request refused before its body was read, whose bytes must not be taken
  // for the next request.
  static void close_after_answer();
  // Called from a handler once the request has shown the key: the
  // connection takes one of the `connections` slots for the rest of its
  // life. False when all are taken (the request is then refused).
  bool claim_slot();
  std::size_t open_connections() const;
  // After binding: a burst of connections waits to be accepted instead of
  // having its first packets dropped (and retried a second later).
  void widen_listen_queue();

 private:
  class ConnectionThreads;
  class RequestStream;

  // Replaces the library's keep-alive loop (a base-class hook).
  bool process_and_close_socket(socket_t sock) override;
  bool admit(socket_t sock);
  void release(socket_t sock);
  // Cuts every open connection and waits until their threads have ended.
  void end_connections();
  void connection_thread_started();
  void connection_thread_ended();

  ConnectionLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable all_ended_;
  std::set<socket_t> open_;
  std::set<socket_t> claimed_;  // among open_
  std::size_t threads_ = 0;
  bool ending_ = false;
};

}  // namespace ondaria
