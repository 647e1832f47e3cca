// ondaria-serve as a user starts it: one address line, then serving until SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

namespace {

TEST(OndariaServe, PrintsOneAddressLineServesAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard output becomes the pipe before the exec, which keeps it open in the new program;
    // the two original descriptors are then surplus.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(ONDARIA_SERVE_PATH, ONDARIA_SERVE_PATH, static_cast<char*>(nullptr));
    // Reached when the exec fails. Leaving at once keeps the child from running the rest of the
    // tests as a second copy of this process.
    _exit(127);
  }
  // While the parent held a write end, its reads would never see the end of the stream, even after
  // the server exits.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;

  // The match holds iterators into line, so line must stay unchanged while m is used. Group 1 is
  // the port, group 2 the key sent back in the header.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/#key=([0-9a-f]{64}))"))) << line;
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto about = client.Post("/ipc/about_info", {{"X-Ondaria-Key", m[2].str()}}, "{}", "application/json");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
  // Without --scripted-dialogs the test routes do not exist.
  auto test_route = client.Get("/test/dialogs", {{"X-Ondaria-Key", m[2].str()}});
  ASSERT_TRUE(test_route);
  EXPECT_EQ(test_route->status, 404);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A process ended by the signal's default action would fail here: the server has to catch
  // SIGTERM and exit by itself with 0.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Nothing else was printed on standard output.
  std::string rest;
  while (read(out[0], &c, 1) == 1) rest += c;
  EXPECT_EQ(rest, "");
  close(out[0]);
}

}  // namespace
