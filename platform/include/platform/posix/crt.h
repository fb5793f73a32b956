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

// ---- descriptor-level I/O, file status and permissions (runtime/crt_io.cpp) ----
namespace win {

constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_TEXT = 0x4000;
constexpr int _O_BINARY = 0x8000;

constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;

constexpr unsigned short _S_IFMT = 0xF000;
constexpr unsigned short _S_IFDIR = 0x4000;
constexpr unsigned short _S_IFREG = 0x8000;
constexpr unsigned short _S_IREAD = 0x0100;
constexpr unsigned short _S_IWRITE = 0x0080;
constexpr unsigned short _S_IEXEC = 0x0040;

// Opens a file at descriptor level: _O_RDONLY, _O_WRONLY or _O_RDWR, with _O_APPEND, _O_CREAT (pmode
// without _S_IWRITE creates a read-only file), _O_TRUNC, _O_EXCL. The share flag (_SH_DENYRW, _SH_DENYWR,
// _SH_DENYRD, _SH_DENYNO) takes part in the process's share table like a handle's share mode. Returns the
// descriptor, or -1 with errno: ENOENT, EEXIST, EINVAL, EMFILE, and EACCES for a directory, for a
// read-only file opened for writing or truncation (also for root) and for a refused share. Bytes are
// read and written untranslated whatever _O_TEXT or _O_BINARY says: the layer's descriptors have no
// text mode.
int _sopen(const char *filename, int oflag, int shflag, int pmode = 0);
// _sopen with _SH_DENYNO.
int _open(const char *filename, int oflag, int pmode = 0);
// Reads up to count bytes, short only at the end of the file; 0 at the end, -1 with errno on an error
// (EINVAL for a count above INT_MAX, EBADF).
int _read(int fd, void *buffer, unsigned int count);
// Writes count bytes whole; returns the number written, or -1 with errno when nothing could be written.
int _write(int fd, const void *buffer, unsigned int count);
// Moves the file position (SEEK_SET, SEEK_CUR, SEEK_END) and returns it. A position before the start
// or beyond LONG's range fails with -1 and EINVAL, and the position stays where it was.
LONG _lseek(int fd, LONG offset, int origin);
// The length of an open file; -1 with EBADF for a bad descriptor, with EINVAL for a file of 2 GiB or more.
LONG _filelength(int fd);
// Closes a descriptor and ends its share; -1 with EBADF for one that is not open.
int _close(int fd);

#pragma push_macro("st_atime")
#pragma push_macro("st_mtime")
#pragma push_macro("st_ctime")
#undef st_atime
#undef st_mtime
#undef st_ctime
// A file's status as the runtime reports it (the 64-bit time, 32-bit size form).
struct _stat {
  unsigned int st_dev;  // drive number, 0 for A
  unsigned short st_ino;
  unsigned short st_mode;  // _S_IFDIR or _S_IFREG; _S_IREAD, _S_IWRITE and _S_IEXEC for all three classes
  short st_nlink;
  short st_uid;
  short st_gid;
  unsigned int st_rdev;
  LONG st_size;
  std::int64_t st_atime;
  std::int64_t st_mtime;
  std::int64_t st_ctime;
};
#pragma pop_macro("st_ctime")
#pragma pop_macro("st_mtime")
#pragma pop_macro("st_atime")

// Fills *buffer with the status of the file or directory at path: _S_IWRITE unless the file is read-only,
// _S_IEXEC for directories and for .exe, .com, .bat and .cmd files. Returns 0, or -1 with ENOENT (also for
// an unresolvable name) or EOVERFLOW for a file of 2 GiB or more.
int _stat(const char *path, struct _stat *buffer);
// With _S_IWRITE in mode the file becomes writable (its read-only attribute is cleared), without it
// read-only; no other attribute changes. Returns 0, or -1 with errno ENOENT. A reserved device (NUL) is
// never read-only: made writable it returns 0, made read-only -1 with EACCES.
int _chmod(const char *path, int mode);

}  // namespace win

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
