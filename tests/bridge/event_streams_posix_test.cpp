// A page that stops reading its event stream costs the server a bounded
// amount: once it falls further behind than the server keeps, its stream is
// ended, while a stream that reads gets every event.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/bridge_server.hpp"
#include "bridge/dispatcher_thread.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/scripted_dialogs.hpp"
#include "support/no_drives.hpp"
#include "support/raw_http_posix.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;

using testing_support::NoDrives;

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(EventStreamsPosix, AStreamThatNeverReadsIsEndedAndOneThatReadsGetsEverything) {
  DispatcherThread main_thread;
  ScriptedDialogs dialogs;
  NoDrives drives;
  BridgeServer server{BridgeOptions{}, main_thread, dialogs, drives};
  ASSERT_TRUE(server.start());
  const std::string url = server.page_url();
  const std::string key = url.substr(url.find("#key=") + 5);

  // Opens its stream and never reads again; a small receive buffer keeps
  // what the system holds for it small.
  const int stuck = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stuck, 0);
  const int small = 4096;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(testing_support::send_all(stuck, "GET /events?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                   std::to_string(server.port()) + "\r\n\r\n"));
  ASSERT_EQ(testing_support::read_status(stuck, 5s), 200);

  // The other one reads; the events are sent a part at a time, each once
  // the reader has the part before, so it never falls behind.
  std::mutex mutex;
  std::condition_variable arrived;
  std::size_t events_read = 0;
  std::thread reader([&] {
    httplib::Client events("127.0.0.1", server.port());
    events.set_read_timeout(20, 0);
    std::string pending;
    events.Get(("/events?key=" + key).c_str(), [&](const char* data, std::size_t n) {
      pending.append(data, n);
      std::size_t whole = 0;
      for (std::size_t at = pending.find("\n\n"); at != std::string::npos; at = pending.find("\n\n", whole)) {
        if (pending.compare(whole, 3, "id:") == 0) {
          std::lock_guard lock(mutex);
          ++events_read;
          arrived.notify_all();
        }
        whole = at + 2;
      }
      pending.erase(0, whole);
      return true;
    });
  });
  ASSERT_TRUE(wait_for([&] { return server.connected_streams() == 2; }));

  const std::string line = R"({"message":")" + std::string(1000, 'x') + R"("})";
  const std::size_t per_part = 1000;
  const std::size_t parts = 3 * EventHub::kLogBytes / (per_part * line.size()) + 1;
  AppHandle app = server.app_handle();
  for (std::size_t part = 1; part <= parts; ++part) {
    for (std::size_t i = 0; i < per_part; ++i) app.emit(kLogEvent, line);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 20s, [&] { return events_read == part * per_part; })) << "part " << part;
  }
  EXPECT_EQ(server.connected_streams(), 1) << "the stream that never read is still served";
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events_read, parts * per_part);
  }
  close(stuck);
  server.stop();
  reader.join();
}

}  // namespace
}  // namespace ondaria
