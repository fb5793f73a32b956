// The layer's one whole-file replace: CopyFileA onto an existing file and every write of the profile
// engine go through it, so that a reader, a crash or a full disk sees the old file or the new one, never
// a mixture.
#ifndef PLATFORM_POSIX_REPLACE_H
#define PLATFORM_POSIX_REPLACE_H

#include <functional>
#include <string>

#include "platform/posix/types.h"

namespace win::posix {

// Replaces the file at `target` (a host path, which need not exist yet) by a new file whose bytes
// fill(fd) writes into the new file's descriptor (true, or false with errno set). The new file is made in
// the target's folder, its data synced, renamed over the target, and the folder synced, so that once
// this returns the new file is the one on disk. A symbolic link at `target` stays: the file it leads to
// is replaced. A replaced file keeps its permissions and, where the host lets this user set it, its
// owner and group (fill may set others); a new one has 0666 less the umask. On failure the target is
// left as it was and the new file is removed. The temporaries that replaces of ended processes left in
// the folder are removed too. Returns 0 or the last-error code of the failure.
DWORD ReplaceWholeFile(const std::string &target, const std::function<bool(int fd)> &fill);

// The folder in which a replace of `target` renames its new file (that of the file a symbolic link at
// `target` leads to), opened for reading; -1 when it cannot be opened. A caller that must keep other
// replaces of the file out while it reads and edits it locks this folder.
int OpenReplaceFolder(const std::string &target);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_REPLACE_H
