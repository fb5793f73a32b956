// The C runtime: descriptor-level I/O, file status and permissions, drives and directories, time.
#ifndef PLATFORM_POSIX_CRT_H
#define PLATFORM_POSIX_CRT_H

#include "platform/posix/types.h"

namespace win {

// ---- drives, directories and the existence test
// Drives are numbered 1 (A) to 26 (Z). Failures return -1 (null for the directory queries) and set errno.

// The current drive, 1 to 26; 0 while the current directory is on a share (\\server\share).
int _getdrive();
// Makes `drive` current, on the directory that was last current on it (its root the first time).
// Returns 0, or -1 with errno EACCES and last error ERROR_INVALID_DRIVE for a number outside 1 to 26 or
// a drive with no usable link.
int _chdrive(int drive);
// Makes the directory `dirname` current; a name on another drive makes that drive current too. Returns
// 0, or -1 with errno ENOENT when it does not exist or is no directory.
int _chdir(const char *dirname);
// Writes the full name of the current directory (D:\Data; a backslash at the end only at a root,
// D:\) into buffer, maxlen bytes with the NUL. Returns buffer, or null with errno ERANGE when it does
// not fit (the buffer then untouched) or EINVAL for maxlen <= 0. A null buffer gets a malloc'ed one of
// at least maxlen bytes, which the caller frees.
char *_getcwd(char *buffer, int maxlen);
// _getcwd for `drive` (0: the current drive); a drive with no usable link gives null, errno EACCES.
char *_getdcwd(int drive, char *buffer, int maxlen);
// Existence and access test: mode 0 exists, 2 writable, 4 readable, 6 both. Returns 0, or -1 with errno
// ENOENT (missing), EACCES (mode 2 or 6 on a read-only file: one without its owner's write permission;
// a directory always passes) or EINVAL (another mode).
int _access(const char *path, int mode);

}  // namespace win

#endif  // PLATFORM_POSIX_CRT_H
