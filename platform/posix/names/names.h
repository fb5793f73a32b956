// Windows names and host paths: the one mechanism by which every file service of the POSIX layer turns
// a name it is given into a host path, and a host path back into the name the platform would report.
// It also keeps the process's current drive and the current directory of every drive. Its homes: the
// prefix folder (names/prefix.cpp), taking names apart (names/parse.cpp), host lookup (names/lookup.cpp) and
// the current drive and directories (names/directories.cpp).
// Not part of the library's view of the platform: only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_NAMES_H
#define PLATFORM_POSIX_NAMES_H

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <string>

#include "names/parse.h"
#include "platform/posix/errors.h"
#include "platform/posix/types.h"

namespace win::posix {

// The prefix folder that holds the emulated installation: $TAVUTILS_PREFIX, else ~/.tavutils, as the
// environment holds it at the call (a value set by setenv, putenv or unsetenv is seen at the next call). The
// first time a process uses a prefix, its dosdevices/ links (c: to ../drive_c, z: to /) and
// drive_c/WINDOWS/system32 are created when missing; a link removed later stays removed.
std::string PrefixFolder();

// True when this user may trust the folder at `path` with its writes: a folder (or a link to one, itself
// this user's or root's) owned by this user or by root that no one else may write, unless the sticky rule
// keeps others' entries apart; write permission for the owner's private group lets no one else in.
bool IsOwnFolder(const std::string &path);

// True when the entry whose status is `st` belongs to this user or to root: the only owners whose links
// a changing open follows and whose folders IsOwnFolder trusts.
bool IsUsersOrRoots(const struct stat &st);

// The prefix folder as PrefixFolder gives it, and 0 when this user may work through it, or
// ERROR_ACCESS_DENIED when the prefix, its dosdevices/, drive_c/ or Windows directory is no folder of
// this user's own (IsOwnFolder): then nothing is made in it and no name resolves through it, as ssh
// refuses keys in a folder others may write. Without TAVUTILS_PREFIX and HOME, the prefix is in the home
// folder the password database gives this user, never in a shared temporary folder.
DWORD UsablePrefixFolder(std::string *prefix);

// Resolves a Windows name (drive path, rooted, relative, \\?\, \\?\UNC\ or \\server\share form) to the
// host path it denotes. Existing components are matched exactly first, then without regard to case; the
// components from the first missing one on are kept as written, so that a file can be created. Returns
// 0 and the host path, or a last-error code (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
// ERROR_FILENAME_EXCED_RANGE) and leaves *hostPath unspecified.
//
// Both '\' and '/' separate components, "." and ".." are resolved by name, and ".." at the root of a
// drive or share stays there, so no name leaves the drive it names. After \\?\ the name is taken as
// written: only '\' separates, and a "." or ".." component, an empty component or a '/' is refused
// with ERROR_INVALID_NAME. Names other than \\?\ ones must be shorter than MAX_PATH (260) once made
// full; a component may have at most 255 bytes (ERROR_FILENAME_EXCED_RANGE) and holds no wildcard, '*'
// or '?' (ERROR_INVALID_NAME). An empty name, a drive with no link in dosdevices/ or a link whose target
// is missing, and an unknown server or share give ERROR_PATH_NOT_FOUND. The platform's normalisation
// applies (a final period or blank of the last component goes: D:\a.txt. is D:\a.txt), and so do its
// forbidden characters (ERROR_INVALID_NAME, names/parse.h). A file's name followed by a separator names
// nothing (ERROR_INVALID_NAME); a folder's stays valid. A reserved device (NUL, CON, ...: names/parse.h)
// in a folder that exists has no host path: ERROR_FILE_NOT_FOUND here, so that no service ever takes a
// host file for it; the other form tells it.
DWORD ResolveName(const char *name, std::string *hostPath);

// What ResolveName found, for services that must tell a missing file from a missing folder.
struct ResolvedName {
  std::string host;           // the host path
  std::string windows;        // the full Windows name, existing components spelled as on disk (D:\Data\x.txt)
  bool exists = false;        // the whole name exists (links followed)
  bool parentExists = false;  // the folder that holds the last component exists
  // The name ends in a separator after its last component: only a folder answers to it, so no file may
  // be created under it.
  bool folder = false;
  // The name is a reserved device in a folder that exists: host is then empty and exists false, so that
  // only a service that knows devices answers for one.
  Device device = Device::kNone;
};
DWORD ResolveName(const char *name, ResolvedName *resolved);
// The same for a name whose exact host path (ExactHostPath) a use has just found missing (ENOENT, from an
// open or an lstat of it): the fast path's look at that same path is not made again, and the name is
// looked up component by component at once.
DWORD ResolveNameInFull(const char *name, ResolvedName *resolved);

// The host path `name` denotes when every component exists spelled exactly as written: the path
// ResolveName returns for it then, found without looking at the disk, written into a caller's buffer of
// `size` bytes (a buffer of PATH_MAX bytes holds every path the host can open). Only a use that proves
// the whole path (an open that succeeds) may rely on it; when that use fails, ResolveName decides. Names
// on a share give ERROR_PATH_NOT_FOUND (the server and share take their spelling on disk); a path that
// does not fit with its NUL gives ERROR_FILENAME_EXCED_RANGE with the buffer untouched; other failures
// are ResolveName's.
DWORD ExactHostPath(const char *name, char *hostPath, std::size_t size);

// The same for a name PlainDriveName accepts, without taking any other name apart: ERROR_PATH_NOT_FOUND
// (nothing written) for every other name.
DWORD PlainExactPath(const char *name, char *hostPath, std::size_t size);

// The fast path of a use that proves the whole path (an open, a status of the entry itself): calls
// use(path) with the exact host path of `name` when it has one, and returns true, *hostPath set when
// given, when the use succeeds. False when there is no exact path or the use failed there: the caller
// then resolves the name in full (ResolveName), which decides.
template <typename Use>
bool UseExactHostPath(const char *name, Use &&use, std::string *hostPath = nullptr);
// The same with the path in a caller's buffer, where it stays for the caller's next steps on the file
// (unspecified when false is returned).
template <typename Use>
bool UseExactHostPath(const char *name, char (&exact)[PATH_MAX], Use &&use) {
  return ExactHostPath(name, exact, sizeof exact) == ERROR_SUCCESS && use(static_cast<const char *>(exact));
}
template <typename Use>
bool UseExactHostPath(const char *name, Use &&use, std::string *hostPath) {
  char exact[PATH_MAX];
  if (!UseExactHostPath(name, exact, use)) return false;
  if (hostPath) hostPath->assign(exact);
  return true;
}

// The Windows name of a host path, under the drive whose root contains it most specifically (a share
// under dosdevices/unc/ gives \\server\share\...). Returns false when no drive contains it.
bool HostToWindowsName(const std::string &hostPath, std::string *name);

// False when the host folder open as `folder` is certainly no drive's or share's root: no volume's link
// leads to its device and inode. True when it may be one; HostToWindowsName then tells. (A cheap test
// that spares a folder deep in a tree the resolution of every link.)
bool MayBeVolumeRoot(int folder);
// The same for the folder whose status (fstat of it) is `self`.
bool MayBeVolumeRoot(const struct stat &self);

// ---- current drive and directories
// Each drive keeps its own current directory, its root until one is chosen on it; the process's real
// working directory is the current directory of the current drive. When the working directory was
// changed behind the layer's back (or the prefix changed), the current directory is taken from it anew.

// The full Windows name of the current directory, spelt as it was given (drive letter included):
// D:\Data, D:\ at a root, \\server\share\dir on a share, \\server\share at its root.
std::string CurrentDirectory();
// The current drive: 1 for A to 26 for Z; 0 when the current directory is on a share.
int CurrentDrive();
// The current directory of drive 1 to 26 (0: the current drive). Returns 0, or ERROR_INVALID_DRIVE for
// a drive number out of range or a drive with no usable link.
DWORD DriveDirectory(int drive, std::string *directory);
// Makes drive 1 to 26 current, on its current directory. Returns 0, or ERROR_INVALID_DRIVE (also when
// the drive's current directory cannot be entered; nothing changes then).
DWORD SelectDrive(int drive);
// Makes an existing directory current; a name on another drive makes that drive current as well.
// Returns 0, or a last-error code (ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY, ...) with nothing changed.
DWORD ChangeDirectory(const char *name);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_NAMES_H
