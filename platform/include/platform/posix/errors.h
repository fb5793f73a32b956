// The calling thread's last-error code and the error codes the layer produces.
#ifndef PLATFORM_POSIX_ERRORS_H
#define PLATFORM_POSIX_ERRORS_H

#include "platform/posix/types.h"

namespace win {

// Returns the calling thread's last-error code; each thread has its own, starting at 0.
DWORD GetLastError();
// Sets the calling thread's last-error code.
void SetLastError(DWORD code);

// SetFilePointer and GetFileSize can return 0xFFFFFFFF as a real result; a caller tells it from a
// failure by finding this code as the last error.
constexpr DWORD ERROR_SUCCESS = 0;
// The last component is missing but its folder exists; a missing folder gives 3 instead.
// ShellExecuteA returns the same two numbers as SE_ERR_FNF and SE_ERR_PNF.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
// The normal end of a FindNextFileA loop; any other code there means the listing was cut short.
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
// CREATE_NEW fails with this code, whereas 183 accompanies a valid handle from CREATE_ALWAYS or
// OPEN_ALWAYS, so a nonzero last error alone doesn't prove failure.
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NOT_OWNER = 288;
// Set by FormatMessageA itself, replacing the code being looked up, so keep that code in a
// variable first.
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD RPC_S_UNKNOWN_IF = 1717;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

}  // namespace win

#endif  // PLATFORM_POSIX_ERRORS_H
