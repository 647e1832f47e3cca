/*
 * Watches many sockets from one thread until each has sent a whole request head, run out of time
 * or been drained. Other threads hand connections in through a locked list and a wake-up byte; the
 * loop moves them into its own vector, which no other thread touches, and waits for bytes or the
 * nearest deadline. A whole head leaves through on_head_, while a refused one is answered and
 * stays on to be drained. Stopping ends the loop first, then closes what both lists still hold.
 */
#include "bridge/head_screening.hpp"

#include <algorithm>

#include "bridge/loopback_server.hpp"
#include "bridge/socket_io.hpp"

namespace ondaria {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 16 * 1024;
// Without a wake-up socket, how often new connections are looked for.
constexpr milliseconds kUnwokenWait{10};
constexpr milliseconds kLongestWait{1000};

}  // namespace

HeadScreening::HeadScreening(const ConnectionLimits& limits, HeadReady on_head, Closing on_closing)
    : limits_(limits), on_head_(std::move(on_head)), on_closing_(std::move(on_closing)) {
  // Without the pair both ends stay invalid, and the loop looks for new connections every
  // kUnwokenWait instead of being woken.
  if (!make_wake_pair(wake_waiting_, wake_waking_)) wake_waiting_ = wake_waking_ = INVALID_SOCKET;
  thread_ = std::thread([this] { run(); });
}

HeadScreening::~HeadScreening() {
  // The thread waits on one of the wake sockets, so it has to be joined before they are closed.
  stop();
  if (wake_waiting_ != INVALID_SOCKET) close_socket(wake_waiting_);
  if (wake_waking_ != INVALID_SOCKET) close_socket(wake_waking_);
}

void HeadScreening::watch(Connection connection) {
  // Bytes already in `unread` came along with the last request and begin the next one, so the
  // request's time runs at once, not the idle time.
  const bool begun = !connection.unread.empty();
  connection.scanner = HeadScanner(limits_.head);
  connection.until = Clock::now() + (begun ? limits_.request_read : limits_.idle);
  hand_in(std::move(connection), begun ? Stage::head : Stage::idle);
}

void HeadScreening::drain(Connection connection) {
  stop_sending(connection.sock);
  connection.until = Clock::now() + limits_.discard_time;
  hand_in(std::move(connection), Stage::draining);
}

void HeadScreening::hand_in(Connection connection, Stage stage) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      incoming_.push_back({std::move(connection), stage});
      if (wake_waking_ != INVALID_SOCKET) send_now(wake_waking_, "w", 1);
      return;
    }
  }
  // The check and the push share one hold of the lock, so a connection is either queued before the
  // stop, and closed by run() at its end, or closed here. This happens outside the lock because
  // closing calls out to on_closing_.
  close(connection);
}

void HeadScreening::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    if (wake_waking_ != INVALID_SOCKET) send_now(wake_waking_, "s", 1);
  }
  if (thread_.joinable()) thread_.join();
}

void HeadScreening::take_incoming(std::vector<Watched>& watched) {
  std::vector<Watched> arrived;
  {
    std::lock_guard lock(mutex_);
    arrived.swap(incoming_);
  }
  for (auto& w : arrived) {
    // A request already begun (its start came with the last one) may be
    // whole at once.
    if (w.stage == Stage::head && !judge_head(w)) continue;
    watched.push_back(std::move(w));
  }
}

void HeadScreening::run() {
  std::vector<Watched> watched;
  std::vector<SocketReadiness> readiness;
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
    }
    take_incoming(watched);
    readiness.clear();
    const bool wakeable = wake_waiting_ != INVALID_SOCKET;
    if (wakeable) readiness.push_back({wake_waiting_});
    auto wait = wakeable ? kLongestWait : kUnwokenWait;
    const auto now = Clock::now();
    for (const auto& w : watched) {
      readiness.push_back({w.connection.sock});
      // The nearest deadline shortens the wait: with one connection due in 250 ms and another in
      // 600 ms it is 250 ms, and one already overdue makes it zero.
      wait = std::min(wait, std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(w.connection.until - now)));
    }
    if (!wait_any_readable(readiness, wait)) std::this_thread::sleep_for(kUnwokenWait);
    std::size_t first = 0;
    if (wakeable) {
      // The wake socket holds slot 0 when there is one, so connection i is at slot i + 1; without
      // it the two lists line up.
      first = 1;
      if (readiness[0].ready)
        while (receive_now(wake_waiting_, chunk.data(), chunk.size()) > 0) {
        }
    }
    const auto after = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      Watched& w = watched[i];
      bool stays = !readiness[first + i].ready || on_readable(w, chunk.data(), chunk.size());
      // A request (or a wait, or a drain) out of time is cut, however fast
      // its bytes were coming.
      if (stays && after >= w.connection.until) {
        close(w.connection);
        stays = false;
      }
      if (stays) {
        // Those that stay close up over those that left, in order. If the second of three leaves,
        // the third moves to index 1 and the resize keeps two.
        if (kept != i) watched[kept] = std::move(w);
        ++kept;
      }
    }
    watched.resize(kept);
  }
  for (auto& w : watched) close(w.connection);
  std::vector<Watched> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(incoming_);
  }
  for (auto& w : left) close(w.connection);
}

bool HeadScreening::on_readable(Watched& w, char* chunk, std::size_t size) {
  const long n = receive_now(w.connection.sock, chunk, size);
  if (n <= 0) {
    close(w.connection);
    return false;
  }
  if (w.stage == Stage::draining) {
    w.drained += static_cast<std::size_t>(n);
    if (w.drained < limits_.discard_bytes) return true;
    close(w.connection);
    return false;
  }
  if (w.stage == Stage::idle) {
    w.stage = Stage::head;
    // Set once, at the first bytes. Later reads do not extend it, so the whole head must arrive
    // within this one span.
    w.connection.until = Clock::now() + limits_.request_read;
  }
  w.connection.unread.append(chunk, static_cast<std::size_t>(n));
  return judge_head(w);
}

bool HeadScreening::judge_head(Watched& w) {
  const HeadScan scan = w.connection.scanner.scan(w.connection.unread);
  switch (scan.verdict) {
    case HeadVerdict::incomplete:
      return true;
    case HeadVerdict::complete: {
      const RequestHead head(std::string_view(w.connection.unread).substr(0, scan.length));
      // The head is built over a view of `unread`, so it is passed while the connection is still
      // in place. False then drops the entry without closing the socket, which now belongs to the
      // receiver.
      on_head_(w.connection, head);
      return false;
    }
    default: {
      // A few bytes on a connection that has had no answer yet: they fit.
      const std::string_view answer = refusal_for(scan.verdict);
      send_now(w.connection.sock, answer.data(), answer.size());
      start_draining(w);
      return true;
    }
  }
}

void HeadScreening::start_draining(Watched& w) {
  stop_sending(w.connection.sock);
  w.connection.unread.clear();
  w.connection.unread.shrink_to_fit();
  w.connection.until = Clock::now() + limits_.discard_time;
  w.stage = Stage::draining;
}

void HeadScreening::close(Connection& connection) {
  if (connection.sock == INVALID_SOCKET) return;
  // Told while the number is still ours: once the socket is closed, the system may give the same
  // number to a new connection.
  on_closing_(connection.sock);
  cut_socket(connection.sock);
  close_socket(connection.sock);
  connection.sock = INVALID_SOCKET;
}

}  // namespace ondaria
