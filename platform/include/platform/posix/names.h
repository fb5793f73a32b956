// Windows names and host paths: the one mechanism by which every file service of the POSIX layer turns
// a name it is given into a host path, and a host path back into the name the platform would report.
// Not part of the library's view of the platform: only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_NAMES_H
#define PLATFORM_POSIX_NAMES_H

#include <string>

#include "platform/posix/types.h"

namespace win::posix {

// The prefix folder that holds the emulated installation: $TAVUTILS_PREFIX, else ~/.tavutils, read at
// every call. Its dosdevices/ links (c: to ../drive_c, z: to /) and drive_c/WINDOWS/system32 are
// created when missing.
std::string PrefixFolder();

// Resolves a Windows name (drive path, rooted, relative, \\?\, \\?\UNC\ or \\server\share form) to the
// host path it denotes. Existing components are matched exactly first, then without regard to case; the
// components from the first missing one on are kept as written, so that a file can be created. Returns
// 0 and the host path, or a last-error code (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
// ERROR_INVALID_DRIVE, ERROR_FILENAME_EXCED_RANGE) and leaves *hostPath unspecified.
DWORD ResolveName(const char *name, std::string *hostPath);

// The Windows name of a host path, under the drive whose root contains it most specifically.
// Returns false when no drive contains it.
bool HostToWindowsName(const std::string &hostPath, std::string *name);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_NAMES_H
