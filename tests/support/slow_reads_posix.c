// Preloaded into a program under test: every read of a regular file below
// $ONDARIA_TEST_SLOW_UNDER (read and copy_file_range, the two ways a job
// reads a source) takes $ONDARIA_TEST_SLOW_MS milliseconds longer for each
// MiB it gave, begun (at least once, so the read that finds the end waits
// too), however much one call asks for. A job over a few MiB then lasts long
// enough, on any disk, to be acted on while it runs.
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static int below_slow_folder(int fd) {
  const char* under = getenv("ONDARIA_TEST_SLOW_UNDER");
  if (!under || !*under) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const size_t length = strlen(under);
  return strncmp(path, under, length) == 0 && path[length] == '/';
}

static void wait_if_slow(int fd, ssize_t got) {
  const int saved = errno;
  if (below_slow_folder(fd)) {
    const char* text = getenv("ONDARIA_TEST_SLOW_MS");
    const long per_mib = text ? atol(text) : 100;
    const long mibs = got > 0 ? (long)((got + (1 << 20) - 1) >> 20) : 1;
    const long ms = per_mib * mibs;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  errno = saved;
}

// The real functions, found the first time each is needed. A job reads on
// several threads at once: the pointer is stored and read atomically (every
// thread that finds it unset finds the same function).
static void* real_function(void** slot, const char* name) {
  void* found = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!found) {
    found = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, found, __ATOMIC_RELEASE);
  }
  return found;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static void* slot;
  ssize_t (*real)(int, void*, size_t) = (ssize_t(*)(int, void*, size_t))real_function(&slot, "read");
  const ssize_t got = real(fd, buffer, size);
  wait_if_slow(fd, got);
  return got;
}

ssize_t copy_file_range(int in, off64_t* in_offset, int out, off64_t* out_offset, size_t size, unsigned int flags) {
  static void* slot;
  ssize_t (*real)(int, off64_t*, int, off64_t*, size_t, unsigned int) =
      (ssize_t(*)(int, off64_t*, int, off64_t*, size_t, unsigned int))real_function(&slot, "copy_file_range");
  const ssize_t got = real(in, in_offset, out, out_offset, size, flags);
  wait_if_slow(in, got);
  return got;
}
