// Process marks on Linux: the host is this boot of this machine and its
// process-id space (a container has its own), the start time is the one
// /proc gives.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process_marks.hpp"

namespace ondaria::fs {
namespace {

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Field 22 of /proc/<pid>/stat; the name in field 2 may hold spaces and
// parentheses, so the count starts after its last ')'.
std::optional<std::uint64_t> start_time_of(std::uint64_t pid) {
  auto stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  std::size_t at = stat->rfind(')');
  if (at == std::string::npos) return std::nullopt;
  ++at;
  for (int field = 3; field <= 22; ++field) {
    while (at < stat->size() && (*stat)[at] == ' ') ++at;
    const std::size_t end = stat->find(' ', at);
    if (field == 22) {
      std::uint64_t value = 0;
      const char* last = stat->data() + (end == std::string::npos ? stat->size() : end);
      auto [ptr, ec] = std::from_chars(stat->data() + at, last, value);
      if (ec != std::errc{} || ptr != last) return std::nullopt;
      return value;
    }
    if (end == std::string::npos) return std::nullopt;
    at = end;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> own_host() {
  auto boot = read_whole("/proc/sys/kernel/random/boot_id");
  if (!boot || boot->empty()) return std::nullopt;
  char space[128];
  const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof space) return std::nullopt;
  return host_key(*boot + "|" + std::string(space, static_cast<std::size_t>(n)));
}

}  // namespace

std::optional<ProcessMark> own_process_mark() {
  auto host = own_host();
  if (!host) return std::nullopt;
  const auto pid = static_cast<std::uint64_t>(::getpid());
  auto started = start_time_of(pid);
  if (!started) return std::nullopt;
  return ProcessMark{*host, pid, *started};
}

bool has_ended(const ProcessMark& mark, const ProcessMark& self) {
  if (mark.host == 0 || mark.host != self.host || mark.pid == 0 || mark.pid > INT_MAX) return false;
  if (mark == self) return false;
  if (::kill(static_cast<pid_t>(mark.pid), 0) != 0 && errno == ESRCH) return true;
  // Alive under that id (or one we may not signal): ended only when /proc
  // shows that process began at another time.
  auto started = start_time_of(mark.pid);
  return started && *started != mark.started;
}

}  // namespace ondaria::fs
