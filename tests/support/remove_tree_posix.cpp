#include "support/remove_tree.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace ondaria::testing_support {

// The system's rm: it walks trees of any depth with openat, removes a link as
// a link and stays on the folder's own file system; the product never removes
// a tree on POSIX, so nothing of its own is there to use.
Status remove_tree(const std::string& path) {
  const char* argv[] = {"rm", "-rf", "--one-file-system", "--", path.c_str(), nullptr};
  pid_t child = 0;
  if (const int failed = ::posix_spawnp(&child, "rm", nullptr, nullptr, const_cast<char**>(argv), environ))
    return fail(os_error(failed));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return fail(last_os_error());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(plain_error("rm -rf " + path + " failed"));
  return {};
}

}  // namespace ondaria::testing_support
