// GetVersionExA: the host presents itself as a system of the NT family.
#include <atomic>
#include <cstring>

#include "platform/posix/errors.h"
#include "platform/posix/system.h"
#include "system/hooks.h"

namespace win {
namespace {

#ifdef TAVUTILS_TEST_HOOKS
posix::VersionReport report;
std::atomic<unsigned long> queries{0};
#else
// The host's own report: the defaults of the record.
const posix::VersionReport report;
#endif

}  // namespace

#ifdef TAVUTILS_TEST_HOOKS
namespace posix {

void SetVersionReport(const VersionReport &r) {
  report = r;
}
void UseHostVersionReport() {
  report = VersionReport{};
}
unsigned long VersionQueries() {
  return queries.load();
}

}  // namespace posix
#endif

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
#ifdef TAVUTILS_TEST_HOOKS
  // Counted before the checks, so a refused call raises the count as well.
  ++queries;
#endif
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // The caller sets the size first, and it must be exactly that of the short or the long record.
  // The report's refusedSize can turn down one of these too: at sizeof(OSVERSIONINFOEXA) the long
  // form fails while the short one still succeeds.
  if ((size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) || size == report.refusedSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  lpVersionInformation->dwMajorVersion = report.majorVersion;
  lpVersionInformation->dwMinorVersion = report.minorVersion;
  lpVersionInformation->dwBuildNumber = report.buildNumber;
  lpVersionInformation->dwPlatformId = report.platformId;
  // Zeroes the whole array, so it reads as an empty string and keeps none of the caller's bytes.
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  // Only the long record has these fields; written to a short one, they would land past its end.
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto *ex = reinterpret_cast<OSVERSIONINFOEXA *>(lpVersionInformation);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return 1;
}

}  // namespace win
