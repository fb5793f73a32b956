// Profile (INI) files: GetPrivateProfileStringA, WritePrivateProfileStringA, WriteProfileStringA.
#ifndef PLATFORM_POSIX_PROFILE_H
#define PLATFORM_POSIX_PROFILE_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_PROFILE_H
