// File search with the platform's wildcard rules: FindFirstFileA family and the runtime's _findfirst family.
#ifndef PLATFORM_POSIX_SEARCH_H
#define PLATFORM_POSIX_SEARCH_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_SEARCH_H
