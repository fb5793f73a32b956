/* A host program that loads libtavutils.so with dlopen, calls it and unloads it again:
 *
 *   host_dlclose LIBRARY
 *
 * Afterwards the process is as it was before the load: SIGPIPE has the host's default, and a write to a
 * pipe whose reader has gone ends the program by that signal, not by a jump into code no longer mapped.
 * It ends by SIGPIPE, or otherwise with the number of the step that went wrong (or by the signal of a
 * crash); standard error says what it saw. */
#include <dlfcn.h>
#include <stdio.h>

#include "closed_pipe.h"

int main(int argc, char **argv) {
  if (argc != 2) return 3;
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 10;
  }
  int (*status)(const char *) = (int (*)(const char *))dlsym(library, "GetPrinterStatus");
  if (!status) return 11;
  fprintf(stderr, "status of a printer of no scheduler: %d\n", status("tavtest-none"));
  if (dlclose(library) != 0) return 12;

  if (!HasDefaultDisposition())
    fputs("SIGPIPE no longer has the host's default after the library was unloaded\n", stderr);
  return WriteToAClosedPipe();
}
