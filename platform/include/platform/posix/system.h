// System information: module file name, system directory, version, local time, string comparison.
#ifndef PLATFORM_POSIX_SYSTEM_H
#define PLATFORM_POSIX_SYSTEM_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_SYSTEM_H
