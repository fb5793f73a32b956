// File handles: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize, CopyFileA, DeleteFileA.
#ifndef PLATFORM_POSIX_FILES_H
#define PLATFORM_POSIX_FILES_H

#include "platform/posix/types.h"

namespace win {

// ---- file handles, attributes, copying and deletion ----

using PLONG = LONG *;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;

// Asynchronous I/O is not offered: a call given one fails with ERROR_INVALID_PARAMETER.
struct OVERLAPPED {
  DWORD_PTR Internal;
  DWORD_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED *;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD DELETE = 0x00010000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
// The open acts on a symbolic link at the name's last component itself, never on what it leads to.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
// Names are looked up as spelled, case included: an existing file that opens is found as written, and a
// name spelled so that no entry matches it exactly is missing, without a look for a case variant.
constexpr DWORD FILE_FLAG_POSIX_SEMANTICS = 0x01000000;

// Opens or creates a file. Access GENERIC_READ and/or GENERIC_WRITE; the share mode (FILE_SHARE_*) says
// what other opens of the same file in this process may do while this handle lives, and the open itself
// fails with ERROR_SHARING_VIOLATION unless every open handle admits it and it admits them. Creation
// disposition CREATE_NEW (exists: 80), CREATE_ALWAYS (183 if it existed, else 0), OPEN_EXISTING
// (missing: 2), OPEN_ALWAYS (183 if it existed, else 0), TRUNCATE_EXISTING (missing: 2; needs
// GENERIC_WRITE). A directory, a read-only file opened for writing or truncation, and CREATE_ALWAYS over
// a hidden file give ERROR_ACCESS_DENIED, also for root; a missing folder gives ERROR_PATH_NOT_FOUND.
// Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads nNumberOfBytesToRead bytes whole, in as many system calls as it takes; fewer only at the end of
// the file. Needs GENERIC_READ. *lpNumberOfBytesRead receives the count (0 at the end of the file).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// Writes nNumberOfBytesToWrite bytes whole at the file pointer. Needs GENERIC_WRITE. A full disk fails
// with ERROR_DISK_FULL after *lpNumberOfBytesWritten bytes.
BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Moves the file pointer from FILE_BEGIN, FILE_CURRENT or FILE_END. Without a high part the distance is
// a signed 32-bit value and a result beyond 32 bits fails (ERROR_INVALID_PARAMETER); with one, the two
// form a signed 64-bit distance and the new high part is stored back. A position before the start fails
// with ERROR_NEGATIVE_SEEK. On failure the pointer stays and INVALID_SET_FILE_POINTER is returned; a
// success whose low part is 0xFFFFFFFF sets the last error to 0.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// The size of an open file: the low 32 bits returned, the high part stored when asked for. A failure
// returns INVALID_FILE_SIZE with a last-error code; a success of that value sets the last error to 0.
// (The library's own GetFileSize takes a path; this one takes a handle.)
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Closes a file handle or a search's; the handle is invalid afterwards. ERROR_INVALID_HANDLE for one
// that is not open.
BOOL CloseHandle(HANDLE hObject);
// Deletes a file. Missing: 2 (or 3 for a missing folder); read-only or a directory: 5, also for root;
// an open handle in this process that does not share deletion: 32.
BOOL DeleteFileA(LPCSTR lpFileName);
// Copies a file's content and its read-only attribute. Missing source: 2; bFailIfExists and an existing
// destination: ERROR_FILE_EXISTS (80), the destination untouched; an existing destination that is
// read-only: 5 (one whose name begins with a dot, reported hidden, is replaced like any other file); a
// source or destination held open without the sharing the copy needs: 32;
// a file copied onto itself: 32, unchanged. An existing destination is replaced whole or not at all: a
// copy that fails (a full disk) leaves it as it was.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

}  // namespace win

#endif  // PLATFORM_POSIX_FILES_H
