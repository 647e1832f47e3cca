// Preloaded into a program under test: when the process runs its exit-time
// teardown (static destructors, atexit handlers), this library's destructor
// runs with it and creates the file $ONDARIA_TEST_EXIT_TEARDOWN_MARK. A
// process that ends with _exit leaves no such file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((destructor)) static void mark_exit_teardown(void) {
  const char* mark = getenv("ONDARIA_TEST_EXIT_TEARDOWN_MARK");
  if (!mark || !*mark) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) close(fd);
}
