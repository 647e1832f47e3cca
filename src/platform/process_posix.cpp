#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>
#include <thread>

#include "platform/process_posix.hpp"

extern char** environ;

namespace ondaria {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Close-on-exec, so children started by other threads never hold our ends.
Status make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error());
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return {};
}

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// posix_spawn reports the exec failure (for example ENOENT) as its own result.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                    posix_spawn_file_actions_t* actions) {
  auto argv = argv_of(program, args);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
  if (rc != 0) return fail(os_error(rc));
  return pid;
}

Result<std::uint32_t> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error());
  }
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return static_cast<std::uint32_t>(128 + WTERMSIG(status));
  return 1u;
}

// Drains both pipes until each reaches its end.
Status read_both(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  char buffer[65536];
  pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open_count;
      } else if (errno != EINTR && errno != EAGAIN) {
        return fail(last_os_error());
      }
    }
  }
  return {};
}

}  // namespace

Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args) {
  Fd out_read, out_write, err_read, err_write;
  if (auto s = make_pipe(out_read, out_write); !s) return fail(s.error());
  if (auto s = make_pipe(err_read, err_write); !s) return fail(s.error());

  posix_spawn_file_actions_t actions;
  if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error(rc));
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  auto pid = spawn(program, args, &actions);
  ::posix_spawn_file_actions_destroy(&actions);
  if (!pid) return fail(pid.error());

  // Our copies of the write ends must go, or the reads below never see the end.
  out_write.reset();
  err_write.reset();
  CapturedOutput captured;
  auto read = read_both(out_read, err_read, captured.stdout_bytes, captured.stderr_bytes);
  out_read.reset();
  err_read.reset();
  // Waited for even after a read failure, so no zombie is left behind.
  auto code = wait_for(*pid);
  if (!read) return fail(read.error());
  if (!code) return fail(code.error());
  captured.exit_code = *code;
  return captured;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  auto pid = spawn(program, args, nullptr);
  if (!pid) return fail(pid.error());
  // Someone must reap the child when it ends; a thread parked on waitpid for
  // this one pid does that without touching any other child or signal handler.
  try {
    std::thread([child = *pid] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child still runs; it stays a zombie until we exit.
  }
  return {};
}

Result<std::optional<CapturedOutput>> run_briefly(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds limit) {
  // Standard error goes to a file in memory, not a pipe: a program the child
  // starts may write there long after we stopped reading, and a pipe whose
  // reader is gone would kill it.
  Fd errors(::memfd_create("ondaria-child-stderr", MFD_CLOEXEC));
  if (errors.get() < 0) return fail(last_os_error());
  posix_spawn_file_actions_t actions;
  if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error(rc));
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, errors.get(), STDERR_FILENO);
  auto pid = spawn(program, args, &actions);
  ::posix_spawn_file_actions_destroy(&actions);
  if (!pid) return fail(pid.error());

  // A thread parked on waitpid reaps the child whenever it ends; we only
  // wait for it up to the limit.
  auto ended = std::make_shared<std::promise<int>>();
  std::future<int> status = ended->get_future();
  try {
    std::thread([child = *pid, ended] {
      int raw = 0;
      while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
      }
      ended->set_value(raw);
    }).detach();
  } catch (...) {
    return std::optional<CapturedOutput>{};  // started; its end cannot be watched
  }
  if (status.wait_for(limit) != std::future_status::ready) return std::optional<CapturedOutput>{};
  const int raw = status.get();
  CapturedOutput output;
  output.exit_code = WIFEXITED(raw) ? static_cast<std::uint32_t>(WEXITSTATUS(raw))
                                    : 128u + static_cast<std::uint32_t>(WTERMSIG(raw));
  // What it wrote before it ended, at most a screenful.
  char buffer[4096];
  const ssize_t n = ::pread(errors.get(), buffer, sizeof buffer, 0);
  if (n > 0) output.stderr_bytes.assign(buffer, static_cast<std::size_t>(n));
  return std::optional<CapturedOutput>(std::move(output));
}

}  // namespace ondaria
