// The layer's one open of a host file (files/host_open.h), with the platform's file attributes and the
// last-error code of a failed open, which it decides by.
#include "files/host_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/io.h"
#include "files/range_lock.h"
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

// True when the file open on `fd` (read-only or not) is no folder, as its status says; *size receives
// the file's size from that status.
bool IsNoFolder(int fd, std::int64_t *size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *size = st.st_size;
  return !S_ISDIR(st.st_mode);
}

// Opens the host file at `path` with `flags` (and `mode` for one it creates). A symbolic link at its last
// component is followed for an open that only reads; for one that changes the file (`changes`), only when
// every link of its chain belongs to this user or to root, so that nobody can lead another user's writes,
// appends or emptying elsewhere by planting a link in a folder both may write. The link is looked at again
// after the open: one swapped in meanwhile is another file and is refused. An open that must not follow a
// link (request.followsLink false) refuses every link. A refusal sets errno to EACCES.
int OpenLeaf(const char *path, int flags, mode_t mode, const HostOpenRequest &request, bool changes) {
  if (!changes && request.followsLink) return open(path, flags, mode);
  const int fd = open(path, flags | O_NOFOLLOW, mode);
  if (fd >= 0 || errno != ELOOP) return fd;
  // The file the chain ends at is opened by its own name, without following a link swapped in there
  // meanwhile.
  struct stat link;
  std::string file;
  if (!request.followsLink || lstat(path, &link) != 0 || !S_ISLNK(link.st_mode) ||
      LinkedFile(path, &file) != ERROR_SUCCESS) {
    errno = EACCES;
    return -1;
  }
  const int followed = open(file.c_str(), flags | O_NOFOLLOW, mode);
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

// The open by the name as it stands on disk, for a file that exists: the one open of its exact host path
// `exact` succeeds exactly when resolution would find every component by its exact name, and leads to the
// same file, which then meets the same checks. -1 when that open fails (*error: its errno): resolution
// then decides. *refusal is set when the file was found but may not be opened so.
int OpenExact(const char *exact, const HostOpenRequest &request, int flags, bool changes, DWORD *refusal,
              HostOpened *out, int *error) {
  const int fd = OpenLeaf(exact, flags, 0, request, changes);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (changes || request.refuseHidden) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      *refusal = ERROR_ACCESS_DENIED;
    } else {
      out->size = st.st_size;
      *refusal = RefusalOf(exact, st, request, changes);
    }
  } else if (!(request.seenPlainFile && !request.reads) && !IsNoFolder(fd, &out->size)) {
    *refusal = ERROR_ACCESS_DENIED;
  }
  return fd;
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
  return OpenHostFile(name, nullptr, request, out, host);
}

bool OpenHostFile(const char *name, const char *exact, const HostOpenRequest &request, HostOpened *out,
                  std::string *host) {
  const DWORD disposition = request.disposition;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool changes = request.writes || truncates;
  const int flags = O_CLOEXEC | (request.writes ? (request.reads ? O_RDWR : O_WRONLY) : O_RDONLY) |
                    (request.append ? O_APPEND : 0);

  // A new file is made by the full resolution alone: the exact path is not asked for.
  char own[PATH_MAX];
  if (!exact && disposition != CREATE_NEW && ExactHostPath(name, own, sizeof own) == ERROR_SUCCESS)
    exact = own;
  DWORD refusal = ERROR_SUCCESS;
  int exactError = 0;
  out->size = -1;
  int fd = -1;
  if (exact && disposition != CREATE_NEW)
    fd = OpenExact(exact, request, flags, changes, &refusal, out, &exactError);
  if (refusal) return FailedClosing(out, fd, refusal);
  out->existed = fd >= 0;
  if (fd >= 0 && host) host->assign(exact);
  if (fd < 0 && exact && request.exactCase && disposition == OPEN_EXISTING) {
    // A name with no entry of exactly its spelling is missing at once. An open that found no entry
    // (ENOENT) tells that for the whole path: a dangling link at its end leads to no file either, and the
    // folder's status tells a missing file from a missing folder. After another failure the entry's own
    // status tells whether there is one.
    struct stat st;
    if (exactError == ENOENT || lstat(exact, &st) != 0)
      return Failed(out, OpenErrorFromErrno(exactError == ENOENT ? ENOENT : errno, exact));
  }
  if (fd < 0) {
    // An exact path that led to no file is not looked at again: the name is looked up at once.
    ResolvedName found;
    const DWORD code = exactError == ENOENT ? ResolveNameInFull(name, &found) : ResolveName(name, &found);
    if (code) return Failed(out, code);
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
    fd = OpenLeaf(resolved.c_str(), flags | (out->existed ? 0 : O_CREAT | O_EXCL),
                  request.readOnly ? 0444 : 0666, request, changes || !out->existed);
    // EEXIST: a name that appeared since it was looked at (another opener created it first), or a link
    // that leads nowhere. A file that appeared is opened as the existing file it now is, as if it had
    // been there all along; only CREATE_NEW is refused.
    std::string made = resolved;
    const bool appeared = fd < 0 && errno == EEXIST && disposition != CREATE_NEW;
    if (appeared && stat(resolved.c_str(), &st) == 0) {
      out->existed = true;
      if ((refusal = RefusalOf(resolved.c_str(), st, request, changes))) return Failed(out, refusal);
      fd = OpenLeaf(resolved.c_str(), flags, 0, request, changes);
    } else if (appeared && request.followsLink) {
      // A link that leads to no file yet: the file is made where it leads, as the platform makes it,
      // when the link is this user's or root's own. A dangling link that leads nowhere stays refused.
      if (LinkedFile(resolved, &made) == ERROR_SUCCESS && made != resolved)
        fd = open(made.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, request.readOnly ? 0444 : 0666);
      else
        errno = EEXIST;
    } else if (appeared) {
      errno = EEXIST;
    }
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST)
        return Failed(out, disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return Failed(out, OpenErrorFromErrno(error, made));
    }
    // The name may have become a folder since it was looked at.
    if (!IsNoFolder(fd, &out->size)) return FailedClosing(out, fd, ERROR_ACCESS_DENIED);
  }

  // Emptied only once the share table has admitted the open: a refused open changes nothing.
  const bool empties = out->existed && truncates;
  const ShareRequest share = RequestFor(request, empties);
  std::unique_lock<std::mutex> lock(ShareMutex(), std::defer_lock);
  if (share.access != 0 || request.holdLock) lock.lock();
  // Every descriptor here was opened with `flags`.
  if (DWORD code = ShareAcquireOpenLocked(fd, (flags & O_ACCMODE) != O_WRONLY, share, &out->ticket)) {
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

DWORD LinkedFile(const std::string &path, std::string *file) {
  *file = path;
  // As many links as the host itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link;
    if (lstat(file->c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return ERROR_SUCCESS;
    if (!IsUsersOrRoots(link)) return ERROR_ACCESS_DENIED;
    char target[PATH_MAX];
    const ssize_t length = readlink(file->c_str(), target, sizeof target - 1);
    if (length < 0) return ErrorFromErrno(errno);
    target[length] = '\0';
    *file = target[0] == '/' ? std::string(target) : FolderOf(*file) + "/" + target;
  }
  return ErrorFromErrno(ELOOP);
}

namespace {

// A temporary's name: this stem, its slot number, ".tmp". A writer takes the first free slot; the
// cleanup looks at the first kTemporarySlots slots and at every further one up to the first free one.
constexpr std::string_view kTemporaryStem = ".~tavutils-";
constexpr int kTemporarySlots = 8;

std::string TemporaryName(int slot) {
  return std::string(kTemporaryStem) + std::to_string(slot) + ".tmp";
}

// What the slot `name` of the folder open on `folder` holds for the cleanup.
enum class Slot { kFree, kLive, kRemoved };

// Removes the temporary `name` when nothing holds it: a plain file of this user's that is not locked.
// The lock is taken before the removal and the name looked at again under it, so that a temporary whose
// writer made it a moment ago and is about to lock it is never taken for a stale one without that writer
// seeing it gone (CreateTemporaryBeside looks again too).
Slot RemoveIfStale(int folder, const std::string &name) {
  const int fd = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Slot::kFree : Slot::kLive;
  struct stat st;
  Slot result = Slot::kLive;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && TryLockFile(fd) &&
      NamedAt(st, folder, name.c_str()) && unlinkat(folder, name.c_str(), 0) == 0)
    result = Slot::kRemoved;
  close(fd);
  return result;
}

}  // namespace

int OpenTemporariesFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

DWORD CreateTemporaryBeside(int folder, const std::string &folderPath, int *fd, std::string *name,
                            struct stat *status) {
  for (int slot = 0, attempt = 0;; ++attempt) {
    *name = TemporaryName(slot);
    *fd = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (*fd < 0) {
      // A slot taken: by a live writer (the next slot is tried), or by a stale temporary (removed, and
      // the slot tried again).
      if (errno != EEXIST || attempt >= 1000) return OpenErrorFromErrno(errno, folderPath + "/" + *name);
      if (RemoveIfStale(folder, *name) != Slot::kRemoved) ++slot;
      continue;
    }
    // Locked at once; one that a cleanup took for stale before the lock was taken is made anew.
    const bool locked = TryLockFile(*fd);
    if (!locked && errno == EAGAIN) {
      close(*fd);
      continue;
    }
    if (fstat(*fd, status) != 0) {
      const int error = errno;
      close(*fd);  // unlocked now: the next cleanup takes it
      return ErrorFromErrno(error);
    }
    // A host without such locks: used unlocked.
    if (!locked || NamedAt(*status, folder, name->c_str())) return ERROR_SUCCESS;
    close(*fd);
  }
}

void RemoveStaleTemporaries(int folder) {
  for (int slot = 0;; ++slot) {
    // The status of the name first, which costs the kernel no open file: a missing name is a free slot,
    // and only a plain file of this user's can be a temporary to remove, which RemoveIfStale then looks
    // at again through its own open.
    const std::string name = TemporaryName(slot);
    struct stat st;
    Slot found = Slot::kLive;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      found = errno == ENOENT ? Slot::kFree : Slot::kLive;
    else if (S_ISREG(st.st_mode) && st.st_uid == geteuid())
      found = RemoveIfStale(folder, name);
    if (found == Slot::kFree && slot + 1 >= kTemporarySlots) return;
  }
}

void RemoveStaleTemporaries(const std::string &target) {
  const int folder = OpenTemporariesFolder(FolderOf(target));
  if (folder < 0) return;
  RemoveStaleTemporaries(folder);
  close(folder);
}

}  // namespace win::posix
