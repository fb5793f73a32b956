/* A small administration tool in C, built against tavutils.h and linked with the shared library as any
 * caller's program is:
 *
 *   printer_admin pause|resume|purge|jobs|default|default-quiet PRINTER
 *
 * It prints "COMMAND PRINTER: " before the call and the call's result after it ("true", "false" or the
 * job count) on a line of its own, and ends with 0; a failing control command ends it with its own exit
 * code instead. "default" shows a failed description read in a box, "default-quiet" does not. */
#include <stdio.h>
#include <string.h>

#include "tavutils.h"

static const char *Truth(bool value) {
  return value ? "true" : "false";
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: printer_admin pause|resume|purge|jobs|default|default-quiet PRINTER\n", stderr);
    return 3;
  }
  const char *command = argv[1];
  const char *printer = argv[2];
  printf("%s %s: ", command, printer);
  if (strcmp(command, "pause") == 0) {
    puts(Truth(CmdPrinterPause(printer)));
  } else if (strcmp(command, "resume") == 0) {
    puts(Truth(CmdPrinterResume(printer)));
  } else if (strcmp(command, "purge") == 0) {
    puts(Truth(CmdPrinterPurge(printer)));
  } else if (strcmp(command, "jobs") == 0) {
    printf("%d\n", GetPrinterJobsNum(printer));
  } else if (strcmp(command, "default") == 0) {
    puts(Truth(cmdSetDefaultPrinter(printer, true)));
  } else if (strcmp(command, "default-quiet") == 0) {
    puts(Truth(cmdSetDefaultPrinter(printer, false)));
  } else {
    puts("unknown command");
    return 3;
  }
  return 0;
}
