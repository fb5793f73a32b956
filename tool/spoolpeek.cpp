#include "spoolpeek.h"

#include <cstdio>
#include <cstring>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

// The printer name buffer; an argument of kNameSize bytes or more does not fit it.
constexpr std::size_t kNameSize = TAVUTILS_PATH_SIZE;

constexpr int kNoPrinter = 0;
constexpr int kReady = 1;
constexpr int kPausedPrinter = 2;
constexpr int kArgumentError = 3;

constexpr const char kSeparator[] = "\n -----------------------------------------------------";

constexpr const char *kBanner[] = {
    "\n",
    "\n SpoolPeek: asks the print spooler whether a printer is ready or paused.",
    "\n Report problems to the SpoolPeek maintainers, with the command line used.",
    kSeparator,
};

constexpr const char *kUsage[] = {
    "\n Usage: SpoolPeek.exe \\\\SERVER_NAME\\PRINTER_NAME or",
    "\n        SpoolPeek.exe PRINTER_NAME.",
    "\n Return: 0 - printer or server not exist;",
    "\n         1 - printer ready;",
    "\n         2 - printer paused;",
    "\n         3 - program or argument error.",
    kSeparator,
};

// Every line is on the console the moment it is printed, whatever standard output is connected to.
void PrintLine(const char *line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

int Query(const char *argument) {
  const std::size_t length = std::strlen(argument);
  if (length >= kNameSize) return kArgumentError;
  char name[kNameSize];
  std::memcpy(name, argument, length + 1);
  if (GetPrinterStatus(name) == 0) return kNoPrinter;
  return IfPrinterPaused(name) ? kPausedPrinter : kReady;
}

}  // namespace

int SpoolPeekMain(int argc, char **argv) {
  for (const char *line : kBanner) PrintLine(line);

  int result;
  if (argc < 2 || !argv[1]) {
    for (const char *line : kUsage) PrintLine(line);
    // The tool's one call past the library: the runtime's console key wait, as on Windows, where it is
    // the C runtime's; over POSIX the tool carries the layer's console part for it.
    win::_getch();
    result = kArgumentError;
  } else {
    result = Query(argv[1]);
  }

  std::printf("\n Program returned %d.", result);
  std::fflush(stdout);
  return result;
}
