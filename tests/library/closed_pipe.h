/* What the host programs of tests/library/ check last: how a write to a pipe whose reader has gone ends
 * them, and whether SIGPIPE still has the host's default. */
#ifndef TESTS_LIBRARY_CLOSED_PIPE_H
#define TESTS_LIBRARY_CLOSED_PIPE_H

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static int HasDefaultDisposition(void) {
  struct sigaction current;
  if (sigaction(SIGPIPE, NULL, &current) != 0) return 0;
  return current.sa_handler == SIG_DFL;
}

/* Ends the program by a write to a pipe whose reader has gone, as the host's SIGPIPE does; returns only
 * (with 81, or 80 without a pipe) when the write did not end it. */
static int WriteToAClosedPipe(void) {
  int ends[2];
  if (pipe(ends) != 0) return 80;
  close(ends[0]);
  fputs("writing to a pipe whose reader has gone\n", stderr);
  const ssize_t written = write(ends[1], "x", 1);
  fprintf(stderr, "the write returned %zd and the program goes on\n", written);
  return 81;
}

#endif /* TESTS_LIBRARY_CLOSED_PIPE_H */
