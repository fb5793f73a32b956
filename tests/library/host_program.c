/* A host program linked to libtavutils.so and to libcups, for what loading and calling the library must
 * leave as the program had it:
 *
 *   host_program pipe      the signal SIGPIPE has the host's default, and a write to a pipe whose reader
 *                          has gone ends the program by it
 *   host_program printer   two status queries to a scheduler on a local socket that closes the connection
 *                          the first one left open: the second query's write meets the closed connection,
 *                          and the program goes on, SIGPIPE still with the host's default
 *   host_program password  the program's own libcups password callback stays in place, and the library
 *                          never calls it, across a query to a scheduler that asks for a password
 *
 * It ends by SIGPIPE (pipe), with 0 (printer, password), or with the number of the step that went wrong;
 * standard error says what it saw. */
#define _GNU_SOURCE /* strcasestr */
#include <cups/cups.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "closed_pipe.h"
#include "tavutils.h"

/* The bytes of an IPP answer with status successful-ok and the two operation attributes every answer
 * carries: a printer it says nothing about. */
static const char kAnswer[] =
    "\x02\x00\x00\x00\x00\x00\x00\x01"
    "\x01"
    "\x47\x00\x12"
    "attributes-charset"
    "\x00\x05"
    "utf-8"
    "\x48\x00\x1b"
    "attributes-natural-language"
    "\x00\x02"
    "en"
    "\x03";

/* Reads one request's head from `fd` and its body, when the head gives its length and asks for no
 * interim answer. Returns 0 at the end of the connection or when the head does not fit. */
static int ReadRequest(int fd) {
  char head[8192];
  size_t used = 0;
  while (!strstr(head, "\r\n\r\n")) {
    if (used + 1 >= sizeof head) return 0;
    const ssize_t got = read(fd, head + used, sizeof head - used - 1);
    if (got <= 0) return 0;
    used += (size_t)got;
    head[used] = '\0';
  }
  const char *end = strstr(head, "\r\n\r\n") + 4;
  const char *length = strcasestr(head, "\r\nContent-Length:");
  if (!length || strcasestr(head, "\r\nExpect:")) return 1;
  long left = strtol(length + 17, NULL, 10) - (long)(used - (size_t)(end - head));
  char body[4096];
  while (left > 0) {
    const ssize_t got = read(fd, body, sizeof body);
    if (got <= 0) return 0;
    left -= got;
  }
  return 1;
}

static void Send(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes += sent;
    size -= (size_t)sent;
  }
}

/* A scheduler on the local socket `path`, in a process of its own that ends with this one: `refuses`
 * answers every request with HTTP 401 and a request for a password, and writes a byte to `report` for
 * each; otherwise each connection gets one IPP answer and is closed, after which a byte on `report` says
 * so. Returns the process. */
static pid_t Serve(const char *path, int refuses, int report) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  unlink(path);
  if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 8) != 0)
    exit(90);
  const pid_t server = fork();
  if (server != 0) {
    close(listener);
    return server;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    const int fd = accept(listener, NULL, NULL);
    if (fd < 0) _exit(91);
    if (refuses) {
      static const char kRefusal[] =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\nContent-Length: 0\r\n\r\n";
      while (ReadRequest(fd)) {
        if (write(report, "r", 1) != 1) _exit(92);
        Send(fd, kRefusal, sizeof kRefusal - 1);
      }
    } else if (ReadRequest(fd)) {
      char head[128];
      const int length = snprintf(head, sizeof head,
                                  "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %zu\r\n\r\n",
                                  sizeof kAnswer - 1);
      Send(fd, head, (size_t)length);
      Send(fd, kAnswer, sizeof kAnswer - 1);
    }
    close(fd);
    if (!refuses && write(report, "c", 1) != 1) _exit(92);
  }
}

static int passwordCalls = 0;

static const char *OwnPassword(const char *prompt, http_t *http, const char *method, const char *resource,
                               void *data) {
  (void)prompt, (void)http, (void)method, (void)resource;
  ++passwordCalls;
  return (const char *)data;
}

int main(int argc, char **argv) {
  if (argc != 2) return 3;
  const char *mode = argv[1];
  if (strcmp(mode, "password") != 0 && !HasDefaultDisposition()) {
    fputs("SIGPIPE no longer has the host's default\n", stderr);
    return 10;
  }
  char socketPath[64];
  snprintf(socketPath, sizeof socketPath, "/tmp/tavtest-host-%d.socket", (int)getpid());
  setenv("CUPS_SERVER", socketPath, 1);

  if (strcmp(mode, "pipe") == 0) {
    /* A call, so that the library is loaded and in use. */
    fprintf(stderr, "status of a printer of no scheduler: %d\n", GetPrinterStatus("tavtest-none"));
    return WriteToAClosedPipe();
  }
  if (strcmp(mode, "printer") == 0) {
    int closed[2];
    if (pipe(closed) != 0) return 11;
    const pid_t server = Serve(socketPath, 0, closed[1]);
    fprintf(stderr, "first status: %d\n", GetPrinterStatus("office"));
    char byte;
    if (read(closed[0], &byte, 1) != 1) return 12;
    fprintf(stderr, "second status, over the closed connection: %d\n", GetPrinterStatus("office"));
    kill(server, SIGKILL);
    waitpid(server, NULL, 0);
    unlink(socketPath);
    if (!HasDefaultDisposition()) {
      fputs("SIGPIPE no longer has the host's default\n", stderr);
      return 13;
    }
    return 0;
  }
  if (strcmp(mode, "password") == 0) {
    static char secret[] = "the host's own";
    cupsSetPasswordCB2(OwnPassword, secret);
    int report[2];
    if (pipe(report) != 0) return 22;
    const pid_t server = Serve(socketPath, 1, report[1]);
    close(report[1]);
    const int status = GetPrinterStatus("office");
    kill(server, SIGKILL);
    waitpid(server, NULL, 0);
    unlink(socketPath);
    char requests[16];
    const ssize_t refused = read(report[0], requests, sizeof requests);
    fprintf(stderr, "status of a printer whose scheduler wants a password: %d, after %zd refused requests\n",
            status, refused);
    /* The plain request, then libcups' own exchange, which is where a password could be asked for. */
    if (refused < 2) return 23;
    if (passwordCalls != 0) {
      fputs("the library asked the host's callback for a password\n", stderr);
      return 20;
    }
    const char *answer = cupsGetPassword("Password?");
    if (!answer || strcmp(answer, secret) != 0) {
      fputs("the host's password callback is gone\n", stderr);
      return 21;
    }
    return 0;
  }
  return 3;
}
