// The layer's one whole-file replace: CopyFileA onto an existing file and every write of the profile
// engine go through it, so that a reader, a crash or a full disk sees the old file or the new one, never
// a mixture.
#ifndef PLATFORM_POSIX_REPLACE_H
#define PLATFORM_POSIX_REPLACE_H

#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/posix/types.h"

namespace win::posix {

// Replaces the file at `target` (a host path, which need not exist yet) by a new file whose bytes
// fill(fd) writes into the new file's descriptor (true, or false with errno set). The new file is made in
// the target's folder, its data synced, renamed over the target, and the folder synced, so that once
// this returns the new file is the one on disk. A symbolic link at `target` stays, also one that leads
// to no file yet: the file it leads to is the one replaced or made (a link that is neither this user's
// nor root's is refused, ERROR_ACCESS_DENIED). A replaced file keeps its owner, group, permissions and
// POSIX access ACL (fill may set others); a new one has 0666 less the umask, and the default ACL of its
// folder, if any. The replace never widens or narrows who may use a file: where the new file cannot be
// given the old one's identity (an owner or group this user may not set, an ACL the host will not copy),
// where it would part hard links, or where this user may write the file but not its folder, the file is
// written in place instead, through `openFd` when the caller holds it open for writing (under its lock),
// cut to its new length and synced, as the platform writes it; a crash or a full disk in the middle of
// such a write can leave it torn. On failure the target of a replace is left as it was and the new file
// is removed. The temporaries that killed writers left in the folder are removed too. Returns 0 or the
// last-error code of the failure.
DWORD ReplaceWholeFile(const std::string &target, const std::function<bool(int fd)> &fill, int openFd = -1);

// What a caller holds of the file a replace is for: the file under the layer's lock on it
// (files/range_lock.h), with its name found, under that lock, to lead to it still.
struct HeldFile {
  std::string file;    // the file itself: the name with its links followed, as LinkedFile gives it
  int folder = -1;     // its folder, open (OpenTemporariesFolder)
  int fd = -1;         // the file, open and locked
  struct stat status;  // the file's status, taken through fd
};

// ReplaceWholeFile for a caller that holds the file (HeldFile): the file's status, its folder and its ACL
// come from what it holds, not from its path again.
DWORD ReplaceHeldFile(const HeldFile &held, const std::function<bool(int fd)> &fill, int openFd = -1);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_REPLACE_H
