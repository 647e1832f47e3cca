/*
 * Starts real programs through run_and_capture and start_detached, mostly small sh scripts whose
 * output, exit code or side effects are known beforehand. The first function waits and returns
 * both streams and the code. The second returns while the child still runs, so its tests signal
 * through files in a temporary folder and look in /proc for unreaped children. In both, a program
 * that can't be started is an error with the system's text, not an exit code.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.hpp"

namespace ondaria {
namespace {

TEST(RunAndCapture, KeepsTheStreamsApartAndGivesTheExitCode) {
  auto r = run_and_capture("sh", {"-c", "printf 'fuera\\n'; printf 'dentro' >&2; exit 3"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->stdout_bytes, "fuera\n");
  EXPECT_EQ(r->stderr_bytes, "dentro");
  EXPECT_EQ(r->exit_code, 3u);
}

TEST(RunAndCapture, EachArgumentArrivesWholeAndUnread) {
  // The "sh" after the script becomes $0, so "$@" starts at "a b". printf repeats its format for
  // each argument, and the empty one shows as [].
  auto r = run_and_capture("sh", {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "&", "%PATH%", "", "q\"uote", "$HOME", "*"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->stdout_bytes, "[a b][&][%PATH%][][q\"uote][$HOME][*]");
}

TEST(RunAndCapture, StandardInputIsEmpty) {
  // cat would wait forever on an inherited terminal or pipe.
  auto r = run_and_capture("sh", {"-c", "cat; echo fin"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->stdout_bytes, "fin\n");
}

TEST(RunAndCapture, MegabytesOnBothStreamsInTurnNeverDeadlock) {
  // Standard error is filled first: reading the streams one after the other
  // would block on a full pipe forever.
  const std::string script =
      "yes e | head -c 3000000 >&2; yes o | head -c 5000000; yes E | head -c 2000000 >&2; exit 0";
  auto r = run_and_capture("sh", {"-c", script});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->exit_code, 0u);
  ASSERT_EQ(r->stdout_bytes.size(), 5000000u);
  // 3,000,000 bytes written before standard output and 2,000,000 after it.
  ASSERT_EQ(r->stderr_bytes.size(), 5000000u);
  std::string expected_out;
  for (int i = 0; i < 2500000; ++i) expected_out += "o\n";
  // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of text.
  EXPECT_TRUE(r->stdout_bytes == expected_out);
  // The seam between the two writes: the last "e\n" ends at byte 3,000,000 and the first "E\n"
  // follows.
  EXPECT_EQ(r->stderr_bytes.substr(2999998, 4), "e\nE\n");
}

TEST(RunAndCapture, DeathBySignalIsANonZeroCode) {
  // $$ is the shell's own process id, so it kills itself. Signal 9 is reported the way shells do
  // it, as 128 + 9 = 137.
  auto r = run_and_capture("sh", {"-c", "kill -KILL $$"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->exit_code, 128u + 9u);
}

TEST(RunAndCapture, AMissingProgramIsTheSystemText) {
  // Once looked up by name and once given as a path; both must fail alike.
  auto by_name = run_and_capture("ondaria-no-such-program", {});
  ASSERT_FALSE(by_name.has_value());
  EXPECT_EQ(by_name.error().text, "No such file or directory (os error 2)");
  auto by_path = run_and_capture("/nonexistent/folder/prog", {"x"});
  ASSERT_FALSE(by_path.has_value());
  EXPECT_EQ(by_path.error().text, "No such file or directory (os error 2)");
}

class StartDetached : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/ondaria-detached-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Polls up to 500 times with 20 ms between tries, about ten seconds, then gives up with false.
  static bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Children of ours that have ended but were never reaped.
  static int zombie_children() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      // Entries that are not processes have no such file, and a process may vanish between the
      // listing and the read.
      if (!std::getline(stat, line)) continue;
      // The program name stands in parentheses and may itself hold spaces or a ")", so the last
      // one is the place to start. Two characters further on come the state and the parent's id.
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      long parent = 0;
      rest >> state >> parent;
      if (parent == ::getpid() && state == 'Z') ++zombies;
    }
    return zombies;
  }

  std::string dir_;
};

TEST_F(StartDetached, DoesNotWaitAndLeavesNoZombie) {
  // The child only finishes after we create "go", which we do once
  // start_detached has returned: a start that waited would never return.
  const std::string go = dir_ + "/go", done = dir_ + "/done";
  // Inside the script $1 is go and $2 is done.
  auto started = start_detached("sh", {"-c", "while [ ! -e \"$1\" ]; do sleep 0.02; done; : > \"$2\"", "sh", go, done});
  ASSERT_TRUE(started.has_value()) << started.error().text;
  std::ofstream(go) << "";
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(done); }));
  // Polled because the child writes done shortly before it ends.
  EXPECT_TRUE(wait_for([] { return zombie_children() == 0; })) << "the ended child was never reaped";
}

TEST_F(StartDetached, AMissingProgramIsTheSystemText) {
  // The failure must reach the caller even though nobody waits for the child.
  auto started = start_detached("ondaria-no-such-program", {dir_});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ondaria
