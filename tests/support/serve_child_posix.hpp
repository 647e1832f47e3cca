#pragma once
// ondaria-serve started by a test as a user would start it, in a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondaria::testing_support {

// ondaria-serve in a child process, with extra environment variables.
struct Serve {
  pid_t pid = -1;
  int out = -1;
  int port = 0;
  std::string key;

  // `soft_open_files`, when not 0, is the soft descriptor limit the child
  // starts with (as a login's default would give it).
  explicit Serve(const std::vector<std::pair<std::string, std::string>>& env = {}, rlim_t soft_open_files = 0) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid = fork();
    if (pid == 0) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (soft_open_files != 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = soft_open_files;
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      execl(ONDARIA_SERVE_PATH, ONDARIA_SERVE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    out = pipe_ends[0];
  }
  ~Serve() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }

  std::string read_line() {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Reads the address line; false when it is not one.
  bool read_address(std::string* line_seen = nullptr) {
    const std::string line = read_line();
    if (line_seen) *line_seen = line;
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/#key=([0-9a-f]{64}))"))) return false;
    port = std::stoi(m[1]);
    key = m[2];
    return true;
  }

  // Waits up to `limit` for the process to end; its wait status, or -1.
  int wait_for_end(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool ended = false;
};

}  // namespace ondaria::testing_support
