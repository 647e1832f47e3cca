#pragma once
// The connections that wait for a request, or whose refused request's rest
// is being thrown away, all watched by one thread: a connection costs no
// thread until its head is whole, however many a local process holds open.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/request_stream.hpp"

namespace ondaria {

class HeadScreening {
 public:
  // Called on the screening thread with a connection whose head is whole
  // (at the start of `connection.unread`); it must take the connection.
  using HeadReady = std::function<void(Connection& connection, const RequestHead& head)>;
  // Called with each socket just before it is closed.
  using Closing = std::function<void(socket_t sock)>;

  HeadScreening(const ConnectionLimits& limits, HeadReady on_head, Closing on_closing);
  ~HeadScreening();
  HeadScreening(const HeadScreening&) = delete;
  HeadScreening& operator=(const HeadScreening&) = delete;

  // A connection waiting for its next request: its idle time starts now,
  // or its request's time when part of it is already read.
  void watch(Connection connection);
  // A connection whose answer ended it: what the peer still sends is read
  // and thrown away for a while, so that it can read the answer rather than
  // have the connection reset under it; then it is closed.
  void drain(Connection connection);
  // Closes every connection held and ends the thread; a connection given
  // afterwards is closed at once.
  void stop();

 private:
  enum class Stage { idle, head, draining };
  struct Watched {
    Connection connection;
    Stage stage;
    std::size_t drained = 0;
  };

  void hand_in(Connection connection, Stage stage);
  void run();
  void take_incoming(std::vector<Watched>& watched);
  // False once the connection has left (handed on or closed).
  bool on_readable(Watched& w, char* chunk, std::size_t size);
  bool judge_head(Watched& w);
  void start_draining(Watched& w);
  void close(Connection& connection);

  const ConnectionLimits& limits_;
  HeadReady on_head_;
  Closing on_closing_;
  std::mutex mutex_;
  std::vector<Watched> incoming_;
  bool stopped_ = false;
  socket_t wake_waiting_ = INVALID_SOCKET;
  socket_t wake_waking_ = INVALID_SOCKET;
  std::thread thread_;
};

}  // namespace ondaria
