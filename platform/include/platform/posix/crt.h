// The C runtime: descriptor-level I/O, file status and permissions, drives and directories, time.
#ifndef PLATFORM_POSIX_CRT_H
#define PLATFORM_POSIX_CRT_H

#include "platform/posix/types.h"

namespace win {

// ---- time, _strtime
// The runtime's calendar time: a 64-bit count of seconds since 1 January 1970 00:00 UTC.
using time_t = std::int64_t;

// Returns the current calendar time and stores it in *destination when that is not null.
time_t time(time_t *destination);

// Writes the local time of day as "hh:mm:ss" (24-hour clock) and a NUL into buffer, which must hold
// 9 bytes, and returns buffer; a null buffer gives null.
char *_strtime(char *buffer);

}  // namespace win

#endif  // PLATFORM_POSIX_CRT_H
