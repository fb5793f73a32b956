// File handles: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize, CopyFileA, DeleteFileA.
#ifndef PLATFORM_POSIX_FILES_H
#define PLATFORM_POSIX_FILES_H

#include "platform/posix/types.h"

namespace win {}  // namespace win

#endif  // PLATFORM_POSIX_FILES_H
