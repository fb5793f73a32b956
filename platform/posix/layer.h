// Helpers shared by the files of the POSIX layer; never seen by library code.
#ifndef PLATFORM_POSIX_LAYER_H
#define PLATFORM_POSIX_LAYER_H

#include "platform/posix/errors.h"

namespace win::posix {

// The one conversion of a host errno value into the platform's last-error code.
DWORD ErrorFromErrno(int error);

// Sets the last-error code from `error` (an errno value). Call it right after the failing host call,
// before anything else can change errno.
void SetLastErrorFromErrno(int error);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_LAYER_H
