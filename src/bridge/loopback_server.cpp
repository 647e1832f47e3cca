/*
 * Decides which thread serves each accepted socket, and keeps count of them. A socket is admitted,
 * then screened until its head is whole; a head that shows the key gets the connection a slot and
 * a thread that keeps it to its end, while others go to a few shared workers that serve one
 * request and hand the connection back to screening. The sets of open and claimed sockets, under
 * one mutex, hold both limits, and a socket leaves them before it is closed. Ending goes in
 * stages, since each kind of thread may still hand connections to another.
 */
#include "bridge/loopback_server.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "bridge/head_screening.hpp"
#include "bridge/socket_io.hpp"

namespace ondaria {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A thread that finds no work while four already wait ends at once; one that waits ends after 30
// seconds without a connection.
constexpr std::size_t kSpareKeyedThreads = 4;
constexpr auto kSpareKeyedLinger = std::chrono::seconds(30);

// Set by a handler on the serving thread, read by that thread after it.
thread_local bool close_requested = false;
// The connection the calling thread serves.
thread_local socket_t served_socket = INVALID_SOCKET;

// Closing a socket with unread bytes can reset the connection and lose the answer for the peer. So
// the rest is read away until the peer ends, the byte limit is reached or the time is up,
// whichever comes first.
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

// A request held in memory, and the answer written to memory.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view request) : request_(request) {}
  const std::string& answer() const { return answer_; }

  bool is_readable() const override { return taken_ < request_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* data, size_t size) override {
    // At the end of the request this is 0, which the reader takes as the end of the stream.
    const std::size_t n = std::min(size, request_.size() - taken_);
    std::copy_n(request_.data() + taken_, n, data);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* data, size_t size) override {
    answer_.append(data, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view request_;
  std::size_t taken_ = 0;
  std::string answer_;
};

}  // namespace

// The library's task queue, made once per listen: the accepting thread runs
// each task at once (handing its socket over), and the end of listening
// ends every connection.
class LoopbackServer::Serving : public httplib::TaskQueue {
 public:
  explicit Serving(LoopbackServer& server) : server_(server) { server_.start_serving(); }
  // The task only admits the socket and hands it to screening, so running it here does not hold up
  // accepting.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { server_.end_connections(); }

 private:
  LoopbackServer& server_;
};

// With 1024 open files, 256 are kept back and 768 may be used. Limits of 200 and 1000 do not fit,
// so the keyed ones become 192, a quarter of the budget, and the others get the 576 left. With 256
// files or fewer the budget is 0, and limits that do not fit become 1 each.
ConnectionLimits fitted_to_open_files(ConnectionLimits limits, std::size_t open_files) {
  const std::size_t reserve = std::max<std::size_t>(256, open_files / 4);
  const std::size_t budget = open_files > reserve ? open_files - reserve : 0;
  if (limits.connections + limits.unclaimed_connections <= budget) return limits;
  // The page needs few keyed connections; the keyless ones are screened.
  limits.connections = std::max<std::size_t>(1, std::min(limits.connections, budget / 4));
  // The inner min keeps the unsigned subtraction from wrapping when the budget is 0 but one keyed
  // connection is still allowed.
  limits.unclaimed_connections = std::max<std::size_t>(1, std::min(limits.unclaimed_connections, budget - std::min(budget, limits.connections)));
  return limits;
}

LoopbackServer::LoopbackServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new Serving(*this); };
}

LoopbackServer::~LoopbackServer() { end_connections(); }

void LoopbackServer::set_key_check(std::function<bool(const RequestHead& head)> shows_key) {
  shows_key_ = std::move(shows_key);
}

// The flag belongs to the calling thread, so this works only from a handler, on the thread that
// serves the request. It is cleared before each request.
void LoopbackServer::close_after_answer() { close_requested = true; }

std::size_t LoopbackServer::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::size_t LoopbackServer::connection_threads() const {
  std::lock_guard lock(mutex_);
  // Only threads with a connection in hand; spare ones waiting for the next are not counted.
  return serving_keyed_;
}

std::string LoopbackServer::answer_bytes(std::string_view request) {
  HeadScanner scanner(limits_.head);
  const HeadScan head = scanner.scan(request);
  if (head.verdict == HeadVerdict::incomplete) return {};
  if (head.verdict != HeadVerdict::complete) return std::string(refusal_for(head.verdict));
  MemoryStream stream(request);
  bool peer_closes = false;
  process_request(stream, true, peer_closes, nullptr);
  // A handler may have set this on the caller's thread, where no connection is there to be closed.
  close_requested = false;
  return stream.answer();
}

void LoopbackServer::widen_listen_queue() { ondaria::widen_listen_queue(svr_sock_, limits_.listen_queue); }

void LoopbackServer::start_serving() {
  std::lock_guard lock(mutex_);
  ending_ = false;
  screening_ = std::make_unique<HeadScreening>(
      limits_, [this](Connection& connection, const RequestHead& head) { on_head(connection, head); },
      [this](socket_t sock) { release(sock); });
  for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.screened_workers); ++i)
    workers_.emplace_back([this] { screened_worker(); });
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  if (!admit(sock)) {
    cut_socket(sock);
    close_socket(sock);
    return false;
  }
  Connection connection;
  connection.sock = sock;
  connection.requests_left = limits_.requests_per_connection;
  screening_->watch(std::move(connection));
  return true;
}

void LoopbackServer::on_head(Connection& connection, const RequestHead& head) {
  // The claim comes last, so a slot is taken only once the key is shown. With every slot in use
  // the connection is not turned away but goes to the shared workers.
  if (shows_key_ && shows_key_(head) && claim(connection.sock)) return start_own_thread(std::move(connection), true);
  {
    std::lock_guard lock(mutex_);
    if (!ending_) {
      screened_.push_back(std::move(connection));
      work_.notify_one();
      return;
    }
  }
  finish(connection);
}

void LoopbackServer::screened_worker() {
  for (;;) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return ending_ || !screened_.empty(); });
    // Connections still queued are left for end_connections, which closes them once the workers
    // are joined.
    if (ending_) return;
    Connection connection = std::move(screened_.front());
    screened_.pop_front();
    lock.unlock();
    serve_screened(std::move(connection));
  }
}

void LoopbackServer::serve_screened(Connection connection) {
  served_socket = connection.sock;
  close_requested = false;
  bool peer_closes = false;
  RequestStream stream(connection, limits_);
  const bool served = process_request(stream, connection.requests_left <= 1, peer_closes, nullptr);
  stream.drop_taken();
  served_socket = INVALID_SOCKET;
  --connection.requests_left;
  // Draining can take as long as discard_time, so it goes to the screening thread and this worker
  // is free for the next request.
  if (close_requested) return screening_->drain(std::move(connection));
  if (!served || peer_closes || stream.broken() || connection.requests_left <= 0) return finish(connection);
  // A handler found the key (and took a slot): the connection is one of the
  // page's now.
  if (is_claimed(connection.sock)) return start_own_thread(std::move(connection), false);
  screening_->watch(std::move(connection));
}

// A new thread starts late on a busy machine (milliseconds): a few threads
// that served keyed connections wait a while for the next one.
void LoopbackServer::start_own_thread(Connection connection, bool head_in_hand) {
  std::unique_lock lock(mutex_);
  if (ending_) {
    lock.unlock();
    return finish(connection);
  }
  // Kept from before the move: if no thread can be started, the connection is found again in the
  // queue by its socket.
  const socket_t sock = connection.sock;
  keyed_.push_back({std::move(connection), head_in_hand});
  if (idle_keyed_threads_ > 0) return keyed_work_.notify_one();
  // Counted under the lock before the thread exists, so end_connections cannot see zero while one
  // is starting. The threads are detached, and this count stands in for joining them.
  ++threads_;
  lock.unlock();
  try {
    std::thread([this] { keyed_thread(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the connection ends rather than wait for one,
    // unless a thread that came free took it meanwhile.
    lock.lock();
    if (--threads_ == 0) all_ended_.notify_all();
    const auto it = std::find_if(keyed_.begin(), keyed_.end(), [&](const auto& k) { return k.first.sock == sock; });
    // A thread that came free has taken it and will finish it.
    if (it == keyed_.end()) return;
    Connection unserved = std::move(it->first);
    keyed_.erase(it);
    lock.unlock();
    finish(unserved);
  }
}

void LoopbackServer::keyed_thread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (keyed_.empty()) {
      if (ending_ || idle_keyed_threads_ >= kSpareKeyedThreads) break;
      ++idle_keyed_threads_;
      keyed_work_.wait_for(lock, kSpareKeyedLinger, [&] { return ending_ || !keyed_.empty(); });
      --idle_keyed_threads_;
      if (keyed_.empty()) break;
    }
    auto [connection, head_in_hand] = std::move(keyed_.front());
    keyed_.pop_front();
    ++serving_keyed_;
    lock.unlock();
    serve_own(std::move(connection), head_in_hand);
    lock.lock();
    --serving_keyed_;
  }
  // The thread's last use of the server, told with the lock held: once end_connections sees zero,
  // the server may go away.
  if (--threads_ == 0) all_ended_.notify_all();
}

void LoopbackServer::serve_own(Connection connection, bool head_in_hand) {
  served_socket = connection.sock;
  RequestStream stream(connection, limits_);
  // The library's listening socket becomes invalid when it stops, which ends a kept connection
  // after the request in progress.
  while (connection.requests_left > 0 && svr_sock_ != INVALID_SOCKET) {
    if (!head_in_hand) {
      // Bytes of the next request may have been read along with the last one. The socket need not
      // turn readable for those, so waiting on it could use up the idle time for nothing.
      if (!stream.has_unread() && !wait_socket(connection.sock, SocketWait::readable, limits_.idle)) break;
      stream.start_request();
      const HeadScan head = stream.read_head();
      if (head.verdict == HeadVerdict::incomplete) break;  // out of time, or the peer went
      if (head.verdict != HeadVerdict::complete) {
        if (stream.write_all(refusal_for(head.verdict))) discard_rest(connection.sock, limits_);
        break;
      }
    }
    // Only the first request can come with its head read by the screening thread; later ones are
    // read here.
    head_in_hand = false;
    close_requested = false;
    bool peer_closes = false;
    const bool served = process_request(stream, connection.requests_left <= 1, peer_closes, nullptr);
    --connection.requests_left;
    if (close_requested) discard_rest(connection.sock, limits_);
    if (!served || peer_closes || close_requested || stream.broken()) break;
  }
  served_socket = INVALID_SOCKET;
  finish(connection);
}

void LoopbackServer::finish(Connection& connection) {
  // Released before the close: a new connection could otherwise be admitted under the same number
  // and then lose its entry here.
  release(connection.sock);
  cut_socket(connection.sock);
  close_socket(connection.sock);
  connection.sock = INVALID_SOCKET;
}

bool LoopbackServer::admit(socket_t sock) {
  std::lock_guard lock(mutex_);
  // Claimed sockets are always among the open ones, so the difference cannot wrap. With 10 open
  // and 3 claimed, 7 count against the limit: the page's connections take no room from those being
  // screened.
  if (ending_ || !screening_ || open_.size() - claimed_.size() >= limits_.unclaimed_connections) return false;
  open_.insert(sock);
  return true;
}

bool LoopbackServer::claim(socket_t sock) {
  std::lock_guard lock(mutex_);
  // A connection keeps its one slot, however many of its requests show the key.
  if (claimed_.contains(sock)) return true;
  if (claimed_.size() >= limits_.connections) return false;
  claimed_.insert(sock);
  return true;
}

// Outside a served connection, as in answer_bytes called from another thread, there is no slot to
// take and the answer is yes.
bool LoopbackServer::claim_slot() { return served_socket == INVALID_SOCKET || claim(served_socket); }

bool LoopbackServer::is_claimed(socket_t sock) const {
  std::lock_guard lock(mutex_);
  return claimed_.contains(sock);
}

void LoopbackServer::release(socket_t sock) {
  std::lock_guard lock(mutex_);
  open_.erase(sock);
  claimed_.erase(sock);
}

void LoopbackServer::end_connections() {
  std::unique_lock lock(mutex_);
  // Nothing is being served, or an earlier call has ended it: the destructor may come after the
  // library's own shutdown.
  if (!screening_) return;
  ending_ = true;
  work_.notify_all();
  keyed_work_.notify_all();
  // stop() joins the screening thread, whose callbacks take this mutex, so holding it here would
  // deadlock.
  lock.unlock();
  // The screening thread first: nothing is handed on after it has ended.
  screening_->stop();
  lock.lock();
  // Cut but not closed: this ends reads and waits in progress, and the thread that holds each
  // connection then closes it itself.
  for (socket_t sock : open_) cut_socket(sock);
  std::vector<std::thread> workers = std::move(workers_);
  workers_.clear();
  lock.unlock();
  // Workers may still hand connections to the screening, which closes them at once now that it has
  // stopped. So they are joined before it is destroyed, and before the queue they take from is
  // emptied.
  for (auto& worker : workers) worker.join();
  lock.lock();
  std::deque<Connection> waiting = std::move(screened_);
  screened_.clear();
  lock.unlock();
  for (auto& connection : waiting) finish(connection);
  lock.lock();
  all_ended_.wait(lock, [&] { return threads_ == 0; });
  auto unserved = std::move(keyed_);
  keyed_.clear();
  // The last thread that could use it is gone. It has already stopped, so destroying it under the
  // lock calls nothing back, and from here on admit refuses new sockets.
  screening_.reset();
  lock.unlock();
  for (auto& k : unserved) finish(k.first);
}

}  // namespace ondaria
