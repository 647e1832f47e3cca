#pragma once
// Runs part of a test as an ordinary user. Root ignores permission bits, so a
// permission-denied case run as root would not be denied at all. POSIX only,
// and header-only so that only POSIX suites compile it.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace ondaria::testing_support {

// Runs `body` in a child process (so process-wide limits it sets stay
// there) and returns the lines it returned. A child that dies gives a single
// line starting with "!".
inline std::vector<std::string> run_in_child(const std::function<std::vector<std::string>()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {"! pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {"! fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    for (const auto& line : body()) out += line + '\n';
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no gtest or static teardown in the child
  }
  ::close(fds[1]);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"! child failed"};
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

// Runs `body` in a child process as "nobody" (uid/gid 65534) when the test
// runs as root, directly otherwise; returns the lines `body` returned. A child
// that cannot drop its rights or dies gives a single line starting with "!".
inline std::vector<std::string> run_unprivileged(const std::function<std::vector<std::string>()>& body) {
  if (::geteuid() != 0) return body();
  return run_in_child([&]() -> std::vector<std::string> {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)
      return {"! cannot drop rights"};
    return body();
  });
}

// Lets "nobody" through and into `path` (mode 0777), for folders the child must write.
inline void open_to_everyone(const std::string& path) { ::chmod(path.c_str(), 0777); }

}  // namespace ondaria::testing_support
