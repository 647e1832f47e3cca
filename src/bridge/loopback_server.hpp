#pragma once
// cpp-httplib's server with connections handled as a local page needs them
// when other local processes may be hostile: every connection waits for its
// request's head on one screening thread, so idle or slow ones cost no
// thread and never delay another; a whole head is served by a small fixed
// pool, or, once the connection has shown the key, on a thread of its own;
// a request's line, headers and body read within one time limit, however
// slowly or fast they come; every connection cut at once when the server
// stops.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/request_checks.hpp"
#include "bridge/request_stream.hpp"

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
  // Threads serving the whole heads of connections without the key.
  std::size_t screened_workers = 8;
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

class HeadScreening;

class LoopbackServer : public httplib::Server {
 public:
  explicit LoopbackServer(ConnectionLimits limits = {});
  ~LoopbackServer() override;

  // Whether a whole head shows the key: such a connection takes a slot and
  // is served on a thread of its own from then on. Only before listening.
  void set_key_check(std::function<bool(const RequestHead& head)> shows_key);
  // Called from a handler: the connection ends after this answer. For a
  // request refused before its body was read, whose bytes must not be taken
  // for the next request.
  static void close_after_answer();
  // Called from a handler once the request has shown the key: the
  // connection takes one of the `connections` slots for the rest of its
  // life. False when all are taken (the request is then refused).
  bool claim_slot();
  std::size_t open_connections() const;
  // Threads serving keyed connections now (the screening thread, the fixed
  // pool and spare threads not counted).
  std::size_t connection_threads() const;
  // Serves one request given as its bytes, as a connection's first request
  // is served (the head judged, then the library and the handlers), with no
  // socket: the bytes that would be sent back, or nothing when the head is
  // not whole yet. For tools that drive the whole request path from bytes;
  // an answer streamed until the peer leaves would never end here.
  std::string answer_bytes(std::string_view request);
  // After binding: a burst of connections waits to be accepted instead of
  // having its first packets dropped (and retried a second later).
  void widen_listen_queue();

 private:
  class Serving;

  // Replaces the library's keep-alive loop (a base-class hook); called on
  // the accepting thread, it hands the socket to the screening thread.
  bool process_and_close_socket(socket_t sock) override;
  void start_serving();
  void on_head(Connection& connection, const RequestHead& head);
  void screened_worker();
  // One request of a connection without a slot, then where it goes next.
  void serve_screened(Connection connection);
  // The rest of a keyed connection's life, from a whole head in hand or
  // from its next request.
  void serve_own(Connection connection, bool head_in_hand);
  void start_own_thread(Connection connection, bool head_in_hand);
  void keyed_thread();
  void finish(Connection& connection);
  bool admit(socket_t sock);
  bool claim(socket_t sock);
  bool is_claimed(socket_t sock) const;
  void release(socket_t sock);
  // Cuts every open connection and waits until their threads have ended.
  void end_connections();

  ConnectionLimits limits_;
  std::function<bool(const RequestHead&)> shows_key_;
  mutable std::mutex mutex_;
  std::condition_variable all_ended_;
  std::condition_variable work_;
  std::set<socket_t> open_;
  std::set<socket_t> claimed_;  // among open_
  std::deque<Connection> screened_;  // whole heads waiting for the pool
  std::vector<std::thread> workers_;
  std::unique_ptr<HeadScreening> screening_;
  std::condition_variable keyed_work_;
  std::deque<std::pair<Connection, bool>> keyed_;  // with whether its head is in hand
  std::size_t threads_ = 0;  // serving keyed connections, or waiting to
  std::size_t idle_keyed_threads_ = 0;
  std::size_t serving_keyed_ = 0;
  bool ending_ = false;
};

}  // namespace ondaria
