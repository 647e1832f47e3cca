#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/user_folders.hpp"

namespace ondaria::fs {

std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  // No HOME: the account's own entry still says where it is.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return std::string(entry->pw_dir);
  return std::nullopt;
}

std::optional<std::string> program_folder() {
  std::vector<char> name(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", name.data(), name.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < name.size()) {
      std::string path(name.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) return std::nullopt;
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace ondaria::fs
