// CopyFileA and DeleteFileA. A copy opens both files, and a deletion the file it deletes, through the
// layer's one open (files/host_open.h); a copy replaces an existing destination through the one
// whole-file replace (files/replace.h). Written for Linux with glibc: the bytes move with
// copy_file_range where the kernel can (files/io.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "files/host_open.h"
#include "files/io.h"
#include "core/layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "names/names.h"
#include "files/replace.h"
#include "files/share_table.h"

namespace win {
namespace {

// Gives `to` the source's permissions (and so its read-only attribute) and write time.
bool CopyStatus(int to, const struct stat &fromStatus) {
  const struct timespec times[2] = {fromStatus.st_atim, fromStatus.st_mtim};
  futimens(to, times);
  return fchmod(to, fromStatus.st_mode & 07777) == 0;
}

}  // namespace

BOOL DeleteFileA(LPCSTR lpFileName) {
  // A name whose entry exists spelled as written (the common case) needs no lookup: its exact path
  // leads through every component by its exact name, which is what resolution would find. Any other
  // name is resolved in full.
  // The exact path, once found, is the one the deletion's open tries first and the one removed.
  // An exact path that leads to no entry (ENOENT) is not looked at again: the name is looked up at once.
  char exact[PATH_MAX];
  struct stat st;
  int exactError = 0;
  const bool isExact = posix::UseExactHostPath(lpFileName, exact, [&](const char *path) {
    if (lstat(path, &st) == 0) return true;
    exactError = errno;
    return false;
  });
  std::string resolved;
  if (!isExact) {
    posix::ResolvedName found;
    DWORD error = exactError == ENOENT ? posix::ResolveNameInFull(lpFileName, &found)
                                       : posix::ResolveName(lpFileName, &found);
    if (!error && found.device != posix::Device::kNone) error = ERROR_FILE_NOT_FOUND;
    if (error) return posix::Fail(error);
    resolved = std::move(found.host);
    if (lstat(resolved.c_str(), &st) != 0) return posix::Fail(posix::OpenErrorFromErrno(errno, resolved));
  }
  const char *host = isExact ? exact : resolved.c_str();
  posix::HostFileHold deletion;
  if (S_ISLNK(st.st_mode)) {
    // A link is deleted itself, unless it stands for a directory.
    struct stat target;
    if (stat(host, &target) == 0 && S_ISDIR(target.st_mode)) return posix::Fail(ERROR_ACCESS_DENIED);
  } else {
    if (S_ISDIR(st.st_mode) || posix::IsReadOnlyMode(st.st_mode)) return posix::Fail(ERROR_ACCESS_DENIED);
    // The deletion is an open that takes delete access and shares everything, held until the entry is
    // gone: refused while another open, of this process or another, does not share deletion, and no
    // such open is admitted meanwhile. Only a plain file is opened so (a pipe's open would wait for its
    // other end); any other file, and one the caller may not read, meets this process's opens alone.
    posix::HostOpenRequest deleting;
    deleting.deletes = true;
    deleting.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    deleting.disposition = OPEN_EXISTING;
    deleting.seenPlainFile = isExact;
    if (!S_ISREG(st.st_mode) ||
        !posix::OpenHostFile(lpFileName, isExact ? exact : nullptr, deleting, &deletion.opened)) {
      if (deletion.opened.code == ERROR_SHARING_VIOLATION || posix::ShareForbidsDelete(st.st_dev, st.st_ino))
        return posix::Fail(ERROR_SHARING_VIOLATION);
    }
  }
  if (unlink(host) != 0) return posix::Fail(posix::ErrorFromErrno(errno));
  return true;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  // The source is read, sharing reading and deletion; the destination written, sharing nothing: the
  // same file on both sides meets itself in the share table.
  posix::HostOpenRequest reading;
  reading.reads = true;
  reading.share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  reading.disposition = OPEN_EXISTING;
  posix::HostFileHold from;
  if (!posix::OpenHostFile(lpExistingFileName, reading, &from.opened)) return posix::Fail(from.opened.code);
  struct stat fromStatus;
  if (fstat(from.opened.fd, &fromStatus) != 0) return posix::Fail(posix::ErrorFromErrno(errno));

  // An existing destination is written whole by the replace, never emptied here. The hidden attribute
  // the layer reports for a name beginning with a dot does not refuse the copy: on the platform a name
  // makes no file hidden, so such a file is an ordinary one there, and one that is replaced.
  posix::HostOpenRequest writing;
  writing.writes = true;
  writing.disposition = bFailIfExists ? CREATE_NEW : OPEN_ALWAYS;
  posix::HostFileHold to;
  std::string destination;
  if (!posix::OpenHostFile(lpNewFileName, writing, &to.opened, &destination)) {
    return posix::Fail(to.opened.code);
  }

  // The null device (the one destination without a host path) takes the copy and keeps nothing.
  if (destination.empty()) return true;
  // The copy carries the source's permissions (and so its read-only attribute) and its write time.
  if (to.opened.existed) {
    const int source = from.opened.fd;
    const DWORD code = posix::ReplaceWholeFile(destination, [source, &fromStatus](int fd) {
      return posix::CopyAll(source, fd) && CopyStatus(fd, fromStatus);
    });
    return code == ERROR_SUCCESS ? true : posix::Fail(code);
  }
  if (!posix::CopyAll(from.opened.fd, to.opened.fd) || !CopyStatus(to.opened.fd, fromStatus)) {
    const int error = errno;
    unlink(destination.c_str());
    return posix::Fail(posix::ErrorFromErrno(error));
  }
  return true;
}

}  // namespace win
