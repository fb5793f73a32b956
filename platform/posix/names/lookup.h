// What the files of the name resolver share among themselves (names/prefix.cpp, names/lookup.cpp,
// names/directories.cpp); the rest of the layer calls names/names.h.
#ifndef PLATFORM_POSIX_NAME_LOOKUP_H
#define PLATFORM_POSIX_NAME_LOOKUP_H

#include <cstddef>
#include <string>
#include <string_view>

#include "names/parse.h"
#include "names/names.h"

namespace win::posix {

// ---- names/prefix.cpp

// The prefix folder's dosdevices/, which holds a link per drive (d:) and the shares under unc/; empty
// for a prefix this user may not work through (UsablePrefixFolder).
std::string DevicesFolder();
// Writes the host path of drive `drive`'s link followed by `components` (host form, "/a/b" or "") into
// `out` (`size` bytes), NUL-terminated. Returns 0, ERROR_FILENAME_EXCED_RANGE (nothing written) when the
// path and its NUL do not fit, or the prefix's refusal (ERROR_ACCESS_DENIED).
DWORD WriteDrivePath(char drive, std::string_view components, char *out, std::size_t size);

// ---- names/lookup.cpp

// The host folder of the volume's root, which must exist; a share's server and share take their
// spelling on disk. Returns 0 or ERROR_PATH_NOT_FOUND.
DWORD VolumeRoot(ParsedName *name, std::string *host);
// Looks the components of `name` up below its volume's root, exactly first and then without regard to
// case; the components from the first missing one on are kept as written. Each found component takes
// its spelling on disk.
DWORD LookUp(ParsedName *name, ResolvedName *resolved);

// ---- names/directories.cpp

// ParseName with the process's current directories for a relative name.
DWORD ParseWithCurrentDirectories(const char *name, ParsedName *parsed);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_NAME_LOOKUP_H
