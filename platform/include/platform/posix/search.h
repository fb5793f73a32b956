// File search with the platform's wildcard rules: FindFirstFileA family and the runtime's _findfirst family.
#ifndef PLATFORM_POSIX_SEARCH_H
#define PLATFORM_POSIX_SEARCH_H

#include <cstdint>

#include "platform/posix/files.h"
#include "platform/posix/types.h"

namespace win {

// ---- FindFirstFileA, FindNextFileA, FindClose and _findfirst, _findnext, _findclose ----
//
// A search names a folder and a last component. Without wildcards it finds that one entry (its name as
// stored). With them, '*' stands for any run of characters, '?' for one character (or none before a dot
// or at the end of the name), "*" and "*.*" match every name, dotless ones included, "*." matches names
// without a dot, and the case of ASCII letters is ignored, whatever the process's locale. A folder's
// entries come sorted by name with case ignored (then by their bytes), "." and ".." first in any folder
// but a drive's or a share's root, so that every list made from a search is the same on every machine.
// Host names holding a backslash are never reported.

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA *;

// Starts a search and delivers its first entry. No match in an existing folder: ERROR_FILE_NOT_FOUND; a
// missing folder: ERROR_PATH_NOT_FOUND; an empty last component (a trailing backslash):
// ERROR_FILE_NOT_FOUND. Returns INVALID_HANDLE_VALUE on failure; close a search with FindClose.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// Delivers the next entry; FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
// Ends a search; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL FindClose(HANDLE hFindFile);

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SYSTEM = 0x04;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

// The runtime's search record (64-bit times, 32-bit size).
struct _finddata_t {
  unsigned attrib;
  std::int64_t time_create;
  std::int64_t time_access;
  std::int64_t time_write;
  std::uint32_t size;
  char name[260];
};

// The same search through the runtime: a handle, or -1 with errno ENOENT (nothing found, or a missing
// folder) or EINVAL.
std::intptr_t _findfirst(const char *filespec, struct _finddata_t *fileinfo);
// 0, or -1 with ENOENT after the last entry.
int _findnext(std::intptr_t handle, struct _finddata_t *fileinfo);
// 0, or -1 with EINVAL for a handle that is not open.
int _findclose(std::intptr_t handle);

}  // namespace win

#endif  // PLATFORM_POSIX_SEARCH_H
