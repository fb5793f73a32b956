// Buffered streams: fopen and the runtime's text mode.
#ifndef PLATFORM_POSIX_STREAMS_H
#define PLATFORM_POSIX_STREAMS_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_STREAMS_H
