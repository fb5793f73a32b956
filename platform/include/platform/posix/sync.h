// Named mutexes: CreateMutexA, WaitForSingleObject, ReleaseMutex; a mutex handle is closed with
// CloseHandle.
#ifndef PLATFORM_POSIX_SYNC_H
#define PLATFORM_POSIX_SYNC_H

#include "platform/posix/files.h"
#include "platform/posix/types.h"

namespace win {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Opens the mutex named lpName, creating it when no process has it open, and returns a handle to it.
// Every process of the emulated installation (the same prefix folder) that names it reaches the same
// mutex, whatever its case folding: names are compared exactly. With bInitialOwner the caller owns it at
// once, as after WaitForSingleObject. A null or empty name gives a mutex of this process alone. Returns
// null on failure, with the last-error code (ERROR_FILENAME_EXCED_RANGE for a name of MAX_PATH bytes or
// more). A mutex whose owner ends without releasing it is free again, as for a process that ends.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Waits until the calling thread owns the mutex, or dwMilliseconds have passed (INFINITE: no limit, 0:
// only a test). The owning thread may wait on it again and then releases it as often. Returns
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last-error code (ERROR_INVALID_HANDLE).
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Gives up one ownership of the mutex; the last one frees it for the other threads and processes.
// ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE hMutex);

}  // namespace win

#endif  // PLATFORM_POSIX_SYNC_H
