// System information: module file name, system directory, version, local time, string comparison.
#ifndef PLATFORM_POSIX_SYSTEM_H
#define PLATFORM_POSIX_SYSTEM_H

#include "platform/posix/types.h"

namespace win {

// ---- module file name, system directory, string comparison

// The full Windows name of the running executable (hModule must be null: the layer has no other
// modules), reverse-mapped to the most specific drive. Returns its length without the NUL. A buffer of
// nSize bytes that is too small receives the first nSize - 1 characters and a NUL; the result is then
// nSize and the last error ERROR_INSUFFICIENT_BUFFER. Returns 0 on failure, with the last error set.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Writes the system directory, C:\WINDOWS\system32, and returns its length without the NUL. When it
// does not fit into uSize bytes, nothing is written and the result is the size needed, NUL included.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);

// Compares two strings without regard to case: less than 0, 0 or greater than 0. ASCII letters are
// folded; hyphens and apostrophes weigh less than other characters (word sort: "coop" sorts beside
// "co-op"), though only strings equal but for case compare equal. A null string sorts first.
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// The locale every mapping below uses alike: the layer folds one way, never by a process's locale.
using LCID = DWORD;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD LCMAP_LOWERCASE = 0x00000100;

// Maps cchSrc bytes of lpSrcStr (-1: up to and with its NUL) to lower case as names fold (the only
// mapping, LCMAP_LOWERCASE, whatever the locale), into lpDestStr of cchDest bytes. Returns the bytes
// written, or with cchDest 0 the bytes needed; 0 with ERROR_INSUFFICIENT_BUFFER when they do not fit,
// ERROR_INVALID_FLAGS for another mapping, ERROR_INVALID_PARAMETER for a null or empty source.
int LCMapStringA(LCID Locale, DWORD dwMapFlags, LPCSTR lpSrcStr, int cchSrc, LPSTR lpDestStr, int cchDest);

// ---- GetVersionExA, GetLocalTime
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA has the platform's size");
using LPOSVERSIONINFOA = OSVERSIONINFOA *;

// The extended record: the same start, then the service pack, suite and product type.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA has the platform's size");

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

// Fills the record whose dwOSVersionInfoSize is 148 (OSVERSIONINFOA) or 156 (OSVERSIONINFOEXA, passed
// through a cast) and returns nonzero. The host reports itself as an NT-family system, version 6.2
// build 9200, as the platform answers a program that declares no later version. Any other size fails
// with ERROR_INSUFFICIENT_BUFFER and leaves the record as it was.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// A moment of the local calendar, to the millisecond; wDayOfWeek 0 is Sunday.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME *;

// The current local date and time, in the host's time zone (TZ); years stay within 1601 to 30827.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

}  // namespace win

#endif  // PLATFORM_POSIX_SYSTEM_H
