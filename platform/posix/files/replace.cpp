// The layer's one whole-file replace (files/replace.h). Written for Linux: a POSIX access ACL is the
// extended attribute system.posix_acl_access.
#include "files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/layer.h"
#include "files/host_open.h"
#include "files/io.h"
#include "platform/posix/errors.h"

namespace win::posix {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// What giving the new file the old one's identity came to.
enum class Identity { kKept, kCannot, kFailed };

// Gives the new file open on `fd` (status `made`) the owner, group, permissions and POSIX access ACL of
// the old file at `path` (status `old`; open on `oldFd` when that is not -1, which is then asked for its
// ACL in place of the path). kCannot when the host lets this user set no such owner, group or ACL: the new
// file would widen or narrow who may use the file. kFailed, errno set, on another error. What the new file
// already has is not set again.
Identity KeepIdentity(int fd, const struct stat &made, const std::string &path, int oldFd,
                      const struct stat &old) {
  // The owner first: a change of owner clears the set-id bits that the permissions then restore.
  const bool owner = made.st_uid != old.st_uid || made.st_gid != old.st_gid;
  if (owner && fchown(fd, old.st_uid, old.st_gid) != 0)
    return errno == EPERM || errno == EINVAL ? Identity::kCannot : Identity::kFailed;
  if ((owner || (made.st_mode & 07777) != (old.st_mode & 07777)) && fchmod(fd, old.st_mode & 07777) != 0)
    return Identity::kFailed;
  // The ACL last: its mask entry is what the permissions show for the group.
  std::vector<char> acl(256);
  ssize_t size;
  while ((size = oldFd >= 0 ? fgetxattr(oldFd, kAccessAcl, acl.data(), acl.size())
                            : getxattr(path.c_str(), kAccessAcl, acl.data(), acl.size())) < 0 &&
         errno == ERANGE)
    acl.resize(acl.size() * 4);
  if (size < 0 && errno == ENODATA) {
    // The old file has none: neither may the new one, which a default ACL of the folder gives one.
    if (fgetxattr(fd, kAccessAcl, nullptr, 0) < 0)
      return errno == ENODATA || errno == ENOTSUP ? Identity::kKept : Identity::kFailed;
    if (fremovexattr(fd, kAccessAcl) != 0) return errno == EPERM ? Identity::kCannot : Identity::kFailed;
    return fchmod(fd, old.st_mode & 07777) == 0 ? Identity::kKept : Identity::kFailed;
  }
  if (size < 0) return errno == ENOTSUP ? Identity::kKept : Identity::kFailed;
  if (fsetxattr(fd, kAccessAcl, acl.data(), static_cast<std::size_t>(size), 0) != 0)
    return errno == ENOTSUP || errno == EPERM ? Identity::kCannot : Identity::kFailed;
  return Identity::kKept;
}

// Writes the file at `path` in place: its bytes are replaced through `openFd` (the caller's descriptor
// of it, open for writing) or a descriptor opened here, cut to what fill wrote and synced. The file keeps
// its identity; a crash or a full disk in the middle leaves it torn, the price of keeping it.
DWORD WriteInPlace(const std::string &path, int openFd, const std::function<bool(int fd)> &fill) {
  const int fd = openFd >= 0 ? openFd : open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  int error = 0;
  errno = 0;
  if (lseek(fd, 0, SEEK_SET) != 0) error = errno;
  if (!error && !fill(fd)) error = errno != 0 ? errno : EIO;
  const off_t end = error ? -1 : lseek(fd, 0, SEEK_CUR);
  if (!error && (end < 0 || ftruncate(fd, end) != 0)) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (fd != openFd && close(fd) != 0 && !error) error = errno;
  return error ? ErrorFromErrno(error) : ERROR_SUCCESS;
}

// The replace of the file at `path` (no link), whose status is *old when it exists (nullptr when it does
// not), open on `oldFd` when that is not -1. The temporary is made, renamed and looked for by its name in
// one folder held open, `heldFolder` when the caller gives it, else opened here: the folder synced and
// cleaned too, looked up once.
DWORD Replace(const std::string &path, const struct stat *old, int oldFd, int heldFolder,
              const std::function<bool(int fd)> &fill, int openFd) {
  // A new file would part the file's hard links.
  if (old && S_ISREG(old->st_mode) && old->st_nlink > 1) return WriteInPlace(path, openFd, fill);
  const std::string folderPath = FolderOf(path);
  const std::string name = NameOf(path);

  const int folder = heldFolder >= 0 ? heldFolder : OpenTemporariesFolder(folderPath);
  const auto closeFolder = [folder, heldFolder] {
    if (folder >= 0 && folder != heldFolder) close(folder);
  };
  int fd = -1;
  std::string temporary;
  struct stat made;
  DWORD code = folder < 0 ? OpenErrorFromErrno(errno, path)
                          : CreateTemporaryBeside(folder, folderPath, &fd, &temporary, &made);
  if (code) {
    closeFolder();
    // A folder this user may not write, holding a file it may: written where it stands.
    return old && code == ERROR_ACCESS_DENIED ? WriteInPlace(path, openFd, fill) : code;
  }
  int error = 0;
  if (old) {
    const Identity identity = KeepIdentity(fd, made, path, oldFd, *old);
    if (identity == Identity::kCannot) {
      close(fd);
      unlinkat(folder, temporary.c_str(), 0);
      closeFolder();
      return WriteInPlace(path, openFd, fill);
    }
    if (identity == Identity::kFailed) error = errno;
  }
  if (!error) {
    errno = 0;
    if (!fill(fd)) error = errno != 0 ? errno : EIO;
  }
  if (!error && fsync(fd) != 0) error = errno;
  // The temporary is renamed while its descriptor still holds it: no cleanup can take it for stale.
  if (!error && renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) error = errno;
  close(fd);
  if (error) {
    unlinkat(folder, temporary.c_str(), 0);
    closeFolder();
    return ErrorFromErrno(error);
  }
  // The rename on the disk. A host that cannot sync a folder (or a folder opened as a path alone) has
  // nothing more to write: that is no failure.
  (void)fsync(folder);
  // The temporaries of replaces whose writer was killed in the middle go with the next replace in
  // their folder.
  RemoveStaleTemporaries(folder);
  closeFolder();
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ReplaceWholeFile(const std::string &target, const std::function<bool(int fd)> &fill, int openFd) {
  std::string path;
  if (DWORD code = LinkedFile(target, &path)) return code;
  struct stat old;
  const bool existed = stat(path.c_str(), &old) == 0;
  return Replace(path, existed ? &old : nullptr, -1, -1, fill, openFd);
}

DWORD ReplaceHeldFile(const HeldFile &held, const std::function<bool(int fd)> &fill, int openFd) {
  return Replace(held.file, &held.status, held.fd, held.folder, fill, openFd);
}

}  // namespace win::posix
