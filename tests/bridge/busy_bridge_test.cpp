// What must answer while the bridge is busy: a stop while a dialog is open
// and drive work is slow, and a shutdown while a late stream connects.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/bridge_server.hpp"
#include "bridge/dispatcher_thread.hpp"

namespace ondaria {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every call takes `delay`, as a letter probe on a dead network drive does.
class SlowDrives : public DrivePlatform {
 public:
  explicit SlowDrives(milliseconds delay) : delay_(delay) {}
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string&) override { return slow(false); }
  Result<CapturedOutput> list_mappings() override { return slow(CapturedOutput{}); }
  Result<CapturedOutput> map(const std::string&, const std::string&) override { return slow(CapturedOutput{}); }
  Result<CapturedOutput> unmap(const std::string&) override { return slow(CapturedOutput{}); }
  Result<std::optional<CapturedOutput>> open_root(const std::string&) override {
    return slow(std::optional<CapturedOutput>{});
  }

  // The most calls that were ever under way at once.
  int most_at_once() const { return most_at_once_.load(); }

 private:
  template <class T>
  T slow(T value) {
    const int now = ++under_way_;
    for (int most = most_at_once_.load(); now > most && !most_at_once_.compare_exchange_weak(most, now);) {
    }
    std::this_thread::sleep_for(delay_);
    --under_way_;
    return value;
  }
  milliseconds delay_;
  std::atomic<int> under_way_{0};
  std::atomic<int> most_at_once_{0};
};

// A question that stays open until the test answers it.
class OpenQuestion : public UnavailableDialogs {
 public:
  std::expected<bool, std::string> ask(const std::string&) override {
    std::unique_lock lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return answered_; });
    return true;
  }
  void wait_until_asked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_; });
  }
  void answer() {
    std::lock_guard lock(mutex_);
    answered_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool answered_ = false;
};

struct Served {
  explicit Served(DialogService& dialogs, DrivePlatform& drives) : server(BridgeOptions{}, main_thread, dialogs, drives) {
    EXPECT_TRUE(server.start());
    const std::string url = server.page_url();
    key = url.substr(url.find("#key=") + 5);
  }
  std::future<httplib::Result> call_later(const std::string& name, const std::string& body = "{}") {
    return std::async(std::launch::async, [this, name, body] { return call(name, body); });
  }
  httplib::Result call(const std::string& name, const std::string& body = "{}") {
    httplib::Client client("127.0.0.1", server.port());
    return client.Post(("/ipc/" + name).c_str(), {{"X-Ondaria-Key", key}}, body, "application/json");
  }

  DispatcherThread main_thread;
  BridgeServer server;
  std::string key;
};

TEST(BusyBridge, StopAnswersWhileADialogIsOpenAndDriveWorkIsSlow) {
  OpenQuestion question;
  // A status probes every letter: 23 slow calls, over two seconds.
  SlowDrives drives(milliseconds(100));
  Served served(question, drives);
  auto asked = served.call_later("dialog_ask", R"({"message":"¿Seguro?"})");
  question.wait_until_asked();
  auto status = served.call_later("get_virtual_drive_status");
  auto opened = served.call_later("open_virtual_drive", R"({"letter":"Z:"})");
  std::this_thread::sleep_for(milliseconds(100));  // both are well into their slow work

  for (const char* command : {"cancel_operation", "get_operation_state", "about_info"}) {
    const auto started = Clock::now();
    auto answer = served.call(command);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(answer->status, 200) << command;
    EXPECT_LT(took, milliseconds(100)) << command << " waited behind the dialog or the drives";
  }
  // The slow work and the dialog still end as they would have.
  EXPECT_EQ(status.get()->status, 200);
  EXPECT_TRUE(opened.get());
  question.answer();
  EXPECT_EQ(asked.get()->body, "true");
}

// Drive commands take their turns one at a time, as they did on the
// window's thread: two asked side by side never reach the platform together.
TEST(BusyBridge, DriveCommandsRunOneAtATime) {
  UnavailableDialogs dialogs;
  SlowDrives drives(milliseconds(10));
  Served served(dialogs, drives);
  auto call = [&] {
    auto answer = served.call("get_virtual_drive_status");
    EXPECT_TRUE(answer && answer->status == 200);
  };
  auto first = std::async(std::launch::async, call);
  auto second = std::async(std::launch::async, call);
  first.get();
  second.get();
  EXPECT_EQ(drives.most_at_once(), 1);
}

// A page whose stream connects after the shutdown began (the streams were
// ended, the server is not stopped yet) is let go at once: its stream would
// otherwise hold the server's stop until its next keep-alive, 15 s later.
TEST(BusyBridge, AStreamThatConnectsWhileClosingEndsAtOnce) {
  UnavailableDialogs dialogs;
  SlowDrives drives(milliseconds(0));
  Served served(dialogs, drives);
  served.server.end_streams(milliseconds(0));
  std::atomic<bool> connected{false};
  const auto started = Clock::now();
  auto ended = std::async(std::launch::async, [&] {
    httplib::Client events("127.0.0.1", served.server.port());
    events.set_read_timeout(30, 0);
    return events.Get(("/events?key=" + served.key).c_str(), [&](const char*, std::size_t) {
      connected = true;
      return true;
    });
  });
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the late stream stayed open";
  auto result = ended.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(connected);
  EXPECT_LT(Clock::now() - started, milliseconds(2000));
  const auto stopping = Clock::now();
  served.server.stop();
  EXPECT_LT(Clock::now() - stopping, milliseconds(2000));
}

}  // namespace
}  // namespace ondaria
