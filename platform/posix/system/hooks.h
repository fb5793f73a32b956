// Test hooks of the POSIX layer's clock, version report, message table and spooler backend, so that
// tests can set the moment every time service reads, the system GetVersionExA describes, texts no real
// code has, and the printers the spooler answers for. They exist only in the suites' build of the layer
// (TAVUTILS_TEST_HOOKS, the archive tavutils_internal), never in the shipped shared object.
// Not part of the library's view of the platform: only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_SYSTEM_HOOKS_H
#define PLATFORM_POSIX_SYSTEM_HOOKS_H

#include <cstdint>
#include <memory>

#include "platform/posix/types.h"

namespace win::posix {

// Stops the clock behind time, _strtime and GetLocalTime at `seconds` since 1 January 1970 00:00 UTC
// and `milliseconds`, for every later reading in the process, until UseHostClock. Local time still
// follows the host's time zone (TZ).
void SetFixedClock(std::int64_t seconds, int milliseconds = 0);
// Returns the clock to the host's real time.
void UseHostClock();

// What GetVersionExA reports.
struct VersionReport {
  DWORD majorVersion = 6;
  DWORD minorVersion = 2;
  DWORD buildNumber = 9200;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  // A record size this system does not know (such as 156 on a system older than the extended record),
  // refused like any size other than 148 and 156; 0 refuses nothing more.
  DWORD refusedSize = 0;
};

// Makes GetVersionExA report `report` from now on.
void SetVersionReport(const VersionReport &report);
// Returns GetVersionExA to the host's own report (the defaults above).
void UseHostVersionReport();
// How many times GetVersionExA has been called in this process, whatever it answered.
unsigned long VersionQueries();

// Gives `code` the system text `text` (without its closing line end) in FormatMessageA's table, in
// place of any text it had; a null text takes the code out again. Codes the table holds itself get
// their own text back only after a null.
void SetSystemText(DWORD code, const char *text);

class SpoolerBackend;
// Installs `backend` (spooler/backend.h) for every later open in the process; null restores the
// product's backend. Handles already open keep the backend they were opened with.
void SetSpoolerBackend(std::shared_ptr<SpoolerBackend> backend);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_SYSTEM_HOOKS_H
