// The named mutexes' side of CloseHandle; never seen by library code.
#ifndef PLATFORM_POSIX_MUTEXES_H
#define PLATFORM_POSIX_MUTEXES_H

#include "platform/posix/types.h"

namespace win::posix {

// Closes `handle` when it is a mutex handle and returns true; false, nothing done, for any other value.
bool CloseMutexHandle(HANDLE handle);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_MUTEXES_H
