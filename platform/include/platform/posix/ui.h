// User interface: MessageBoxA and SendMessageTimeoutA.
#ifndef PLATFORM_POSIX_UI_H
#define PLATFORM_POSIX_UI_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_UI_H
