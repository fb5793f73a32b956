// System message texts: FormatMessageA and LocalFree.
#ifndef PLATFORM_POSIX_MESSAGES_H
#define PLATFORM_POSIX_MESSAGES_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_MESSAGES_H
