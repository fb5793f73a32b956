// The shell: ShellExecuteA.
#ifndef PLATFORM_POSIX_SHELL_H
#define PLATFORM_POSIX_SHELL_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_SHELL_H
