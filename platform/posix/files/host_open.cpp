// The layer's one open of a host file (files/host_open.h), with the platform's file attributes and the
// last-error code of a failed open, which it decides by.
#include "files/host_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/io.h"
#include "core/layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "names/names.h"
#include "files/share_table.h"

namespace win::posix {

bool IsReadOnlyMode(unsigned mode) {
  return (mode & S_IWUSR) == 0;
}

DWORD AttributesOf(const char *name, unsigned mode, bool isLink) {
  DWORD attributes = 0;
  if (S_ISDIR(mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (IsReadOnlyMode(mode))
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!S_ISDIR(mode)) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  return attributes;
}

namespace {

bool IsHiddenPath(const char *hostPath) {
  const char *slash = std::strrchr(hostPath, '/');
  const char *name = slash ? slash + 1 : hostPath;
  return AttributesOf(name, S_IFREG | S_IWUSR, false) & FILE_ATTRIBUTE_HIDDEN;
}

// The one place an open's share request is built: the access it takes and the sharing it grants.
// Emptying an existing file writes it.
ShareRequest RequestFor(const HostOpenRequest &request, bool empties) {
  ShareRequest share{0, request.share & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)};
  if (request.reads) share.access |= FILE_SHARE_READ;
  if (request.writes || empties) share.access |= FILE_SHARE_WRITE;
  if (request.deletes) share.access |= FILE_SHARE_DELETE;
  return share;
}

bool Failed(HostOpened *out, DWORD code) {
  out->fd = -1;
  out->ticket = 0;
  out->code = code;
  out->error = ErrnoFromError(code);
  return false;
}

bool FailedClosing(HostOpened *out, int fd, DWORD code) {
  close(fd);
  return Failed(out, code);
}

// True when the file open on `fd` (read-only or not) is no folder, as its status says.
bool IsNoFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
}

// Opens the host file at `path` with `flags` (and `mode` for one it creates). A symbolic link at its last
// component is followed for an open that only reads; for one that changes the file (`changes`), only when
// the link belongs to this user or to root, so that nobody can lead another user's writes, appends or
// emptying elsewhere by planting a link in a folder both may write. The link is looked at again after
// the open: one swapped in meanwhile is another file and is refused. An open that must not follow a
// link (request.followsLink false) refuses every link. A refusal sets errno to EACCES.
int OpenLeaf(const char *path, int flags, mode_t mode, const HostOpenRequest &request, bool changes) {
  if (!changes && request.followsLink) return open(path, flags, mode);
  const int fd = open(path, flags | O_NOFOLLOW, mode);
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat link;
  if (!request.followsLink || lstat(path, &link) != 0 || !S_ISLNK(link.st_mode) ||
      (link.st_uid != geteuid() && link.st_uid != 0)) {
    errno = EACCES;
    return -1;
  }
  const int followed = open(path, flags, mode);
  if (followed < 0) return -1;
  struct stat again;
  if (lstat(path, &again) != 0 || again.st_ino != link.st_ino || again.st_dev != link.st_dev) {
    close(followed);
    errno = EACCES;
    return -1;
  }
  return followed;
}

// Why the existing file at hostPath (status st) may not be opened as `request` asks, or 0.
DWORD RefusalOf(const char *hostPath, const struct stat &st, const HostOpenRequest &request, bool changes) {
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (request.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
  if (changes && IsReadOnlyMode(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (request.refuseHidden && IsHiddenPath(hostPath)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The open by the name as it stands on disk, for a file that exists: the one open succeeds exactly when
// resolution would find every component by its exact name, and leads to the same file, which then meets
// the same checks. -1 when that open fails: resolution then decides. *refusal is set when the file was
// found but may not be opened so.
int OpenExact(const char *name, const HostOpenRequest &request, int flags, bool changes, DWORD *refusal,
              std::string *host) {
  int fd = -1;
  const auto openExact = [&](const char *exact) {
    if ((fd = OpenLeaf(exact, flags, 0, request, changes)) < 0) return false;
    if (changes || request.refuseHidden) {
      struct stat st;
      *refusal = fstat(fd, &st) != 0 ? ERROR_ACCESS_DENIED : RefusalOf(exact, st, request, changes);
    } else if (!IsNoFolder(fd)) {
      *refusal = ERROR_ACCESS_DENIED;
    }
    return true;
  };
  return UseExactHostPath(name, openExact, host) ? fd : -1;
}

// The open of a reserved device. NUL is the host's null device: it opens for any access and
// disposition, reads as empty and takes every write; it takes no part in the share table, as the
// platform's device does not. The other devices are absent, as they are on a machine without them:
// ERROR_FILE_NOT_FOUND. A device has no host path: a caller that asks for one (to replace the file
// whole, or to remove a failed copy) receives an empty one, and so never makes, replaces or removes a
// host file in the device's place.
bool OpenDevice(Device device, const HostOpenRequest &request, int flags, std::string *host,
                HostOpened *out) {
  if (device != Device::kNul) return Failed(out, ERROR_FILE_NOT_FOUND);
  if (host) host->clear();
  const int fd = open("/dev/null", flags & (O_ACCMODE | O_CLOEXEC));
  if (fd < 0) return Failed(out, ErrorFromErrno(errno));
  if (request.holdLock) out->lock = std::unique_lock<std::mutex>(ShareMutex());
  out->fd = fd;
  out->ticket = 0;
  out->existed = true;
  out->code = ERROR_SUCCESS;
  out->error = 0;
  return true;
}

}  // namespace

HostFileHold::~HostFileHold() {
  if (opened.fd < 0) return;
  ShareRelease(opened.ticket);
  close(opened.fd);
}

bool OpenHostFile(const char *name, const HostOpenRequest &request, HostOpened *out, std::string *host) {
  const DWORD disposition = request.disposition;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool changes = request.writes || truncates;
  const int flags = O_CLOEXEC | (request.writes ? (request.reads ? O_RDWR : O_WRONLY) : O_RDONLY) |
                    (request.append ? O_APPEND : 0);

  DWORD refusal = ERROR_SUCCESS;
  int fd = disposition == CREATE_NEW ? -1 : OpenExact(name, request, flags, changes, &refusal, host);
  if (refusal) return FailedClosing(out, fd, refusal);
  out->existed = fd >= 0;
  if (fd < 0) {
    ResolvedName found;
    if (DWORD code = ResolveName(name, &found)) return Failed(out, code);
    if (found.device != Device::kNone) return OpenDevice(found.device, request, flags, host, out);
    const std::string &resolved = found.host;
    if (host) *host = resolved;
    struct stat st;
    out->existed = stat(resolved.c_str(), &st) == 0;
    if (out->existed) {
      if ((refusal = RefusalOf(resolved.c_str(), st, request, changes))) return Failed(out, refusal);
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return Failed(out, OpenErrorFromErrno(errno, resolved));
    } else if (found.folder) {
      return Failed(out, ERROR_INVALID_NAME);  // a folder's name: no file is created under it
    }
    fd = OpenLeaf(resolved.c_str(), flags | (out->existed ? 0 : O_CREAT | O_EXCL), request.readOnly ? 0444 : 0666,
                  request, changes || !out->existed);
    // EEXIST: a name that appeared since it was looked at (another opener created it first), or a link
    // that leads nowhere. A file that appeared is opened as the existing file it now is, as if it had
    // been there all along; only CREATE_NEW is refused.
    if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW && stat(resolved.c_str(), &st) == 0) {
      out->existed = true;
      if ((refusal = RefusalOf(resolved.c_str(), st, request, changes))) return Failed(out, refusal);
      fd = OpenLeaf(resolved.c_str(), flags, 0, request, changes);
    }
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST)
        return Failed(out, disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return Failed(out, OpenErrorFromErrno(error, resolved));
    }
    // The name may have become a folder since it was looked at.
    if (!IsNoFolder(fd)) return FailedClosing(out, fd, ERROR_ACCESS_DENIED);
  }

  // Emptied only once the share table has admitted the open: a refused open changes nothing.
  const bool empties = out->existed && truncates;
  const ShareRequest share = RequestFor(request, empties);
  std::unique_lock<std::mutex> lock(ShareMutex(), std::defer_lock);
  if (share.access != 0 || request.holdLock) lock.lock();
  if (DWORD code = ShareAcquireOpenLocked(fd, share, &out->ticket)) {
    if (lock.owns_lock()) lock.unlock();
    return FailedClosing(out, fd, code);
  }
  if (empties) {
    if (lock.owns_lock()) lock.unlock();
    if (ftruncate(fd, 0) != 0) {
      const int error = errno;
      ShareRelease(out->ticket);
      return FailedClosing(out, fd, ErrorFromErrno(error));
    }
    if (request.holdLock) lock.lock();
  }
  if (request.holdLock) {
    out->lock = std::move(lock);
  } else if (lock.owns_lock()) {
    lock.unlock();
  }
  out->fd = fd;
  out->code = ERROR_SUCCESS;
  out->error = 0;
  return true;
}

namespace {

// How a temporary's name begins; the creating process's id follows, then "-", a serial number, ".tmp".
constexpr std::string_view kTemporaryStem = ".~tavutils";

}  // namespace

DWORD CreateTemporaryBeside(const std::string &target, int *fd, std::string *path) {
  static std::atomic<unsigned> serial{0};
  const std::string stem = FolderOf(target) + "/" + std::string(kTemporaryStem) + std::to_string(getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    *path = stem + std::to_string(serial++) + ".tmp";
    *fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0) return ERROR_SUCCESS;
    if (errno != EEXIST || attempt >= 100) return OpenErrorFromErrno(errno, *path);
  }
}

void RemoveStaleTemporaries(const std::string &target) {
  DIR *d = opendir(FolderOf(target).c_str());
  if (!d) return;
  while (const dirent *e = readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.substr(0, kTemporaryStem.size()) != kTemporaryStem) continue;
    // The process id, then "-": a process that no longer exists (ESRCH) left the file behind.
    char *end = nullptr;
    const long pid = std::strtol(e->d_name + kTemporaryStem.size(), &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

}  // namespace win::posix
