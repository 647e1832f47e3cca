/* Loaded before the program in a test: every socket() fails, as it would on
   a machine where the loopback server cannot be opened. */
#include <errno.h>
#include <sys/socket.h>

int socket(int domain, int type, int protocol) {
  (void)domain;
  (void)type;
  (void)protocol;
  errno = EACCES;
  return -1;
}
