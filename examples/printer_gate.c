/*
 * printer_gate: holds a batch job until a printer is ready, through libtavutils.
 *
 *   printer_gate PRINTER [SECONDS]
 *
 * Asks the print spooler about PRINTER (a queue name, or \\SERVER\PRINTER) and, while the printer is paused,
 * asks again once a second for at most SECONDS (default 0: ask once). Exit code, for the batch job to act on:
 *   0  the printer is ready: go on printing
 *   1  the printer is still paused at the end of the wait
 *   2  no such printer or server (or the printer cannot be described)
 *   3  usage error: no printer, a name of 256 bytes or more, or a bad SECONDS
 *
 * Build against the installed library:
 *   cc -o printer_gate printer_gate.c $(pkg-config --cflags --libs tavutils)
 */
#define _POSIX_C_SOURCE 200809L /* sleep() */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tavutils.h>
#include <unistd.h>

enum { kReady = 0, kPaused = 1, kNoPrinter = 2, kUsage = 3 };

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s PRINTER [SECONDS]\n", argv[0]);
    return kUsage;
  }

  /* The library's functions take names in path buffers of TAVUTILS_PATH_SIZE bytes. */
  char printer[TAVUTILS_PATH_SIZE];
  size_t length = strlen(argv[1]);
  if (length >= sizeof printer) {
    fprintf(stderr, "%s: the printer name must be shorter than %d bytes\n", argv[0], TAVUTILS_PATH_SIZE);
    return kUsage;
  }
  memcpy(printer, argv[1], length + 1);

  long seconds = 0;
  if (argc == 3) {
    char *end = NULL;
    errno = 0;
    seconds = strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || seconds < 0 || seconds > 86400) {
      fprintf(stderr, "%s: SECONDS must be a whole number from 0 to 86400\n", argv[0]);
      return kUsage;
    }
  }

  for (long waited = 0;; ++waited) {
    /* 0: cannot be opened or described; 1: paused and nothing else; 4: pending deletion; 5: any other. */
    int status = GetPrinterStatus(printer);
    if (status == 0) {
      printf("%s: no such printer or server\n", printer);
      return kNoPrinter;
    }
    if (status != 1) {
      printf("%s: ready\n", printer);
      return kReady;
    }
    if (waited >= seconds) {
      printf("%s: paused\n", printer);
      return kPaused;
    }
    sleep(1);
  }
}
