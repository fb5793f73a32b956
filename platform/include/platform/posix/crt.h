// The C runtime: descriptor-level I/O, file status and permissions, drives and directories, time.
#ifndef PLATFORM_POSIX_CRT_H
#define PLATFORM_POSIX_CRT_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_CRT_H
