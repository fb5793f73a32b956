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

}  // namespace win

#endif  // PLATFORM_POSIX_SYSTEM_H
