// The layer's one whole-file replace (files/replace.h).
#include "files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/host_open.h"
#include "files/io.h"
#include "core/layer.h"
#include "platform/posix/errors.h"

namespace win::posix {
namespace {

// The file a replace of `target` acts on: the one a symbolic link at `target` leads to, else target.
std::string ReplacedPath(const std::string &target) {
  char real[PATH_MAX];
  return realpath(target.c_str(), real) ? std::string(real) : target;
}

int OpenFolderOf(const std::string &path) {
  return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Puts the rename of an entry of the folder of `path` on the disk. A host that cannot sync a folder
// has nothing more to write: that is no failure.
void SyncFolder(const std::string &path) {
  const int fd = OpenFolderOf(path);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

DWORD ReplaceWholeFile(const std::string &target, const std::function<bool(int fd)> &fill) {
  const std::string path = ReplacedPath(target);
  struct stat old;
  const bool existed = stat(path.c_str(), &old) == 0;

  int fd = -1;
  std::string temporary;
  if (DWORD code = CreateTemporaryBeside(path, &fd, &temporary)) return code;
  int error = 0;
  if (existed) {
    // The owner first: a change of owner clears the set-id bits that the permissions then restore.
    // Ownership is kept where the host allows it; the contents matter more.
    struct stat made;
    if (fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid))
      (void)fchown(fd, old.st_uid, old.st_gid);
    if (fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  if (!error) {
    errno = 0;
    if (!fill(fd)) error = errno != 0 ? errno : EIO;
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    unlink(temporary.c_str());
    return ErrorFromErrno(error);
  }
  SyncFolder(path);
  // The temporaries of replaces whose process was killed in the middle go with the next replace in
  // their folder.
  RemoveStaleTemporaries(path);
  return ERROR_SUCCESS;
}

int OpenReplaceFolder(const std::string &target) {
  return OpenFolderOf(ReplacedPath(target));
}

}  // namespace win::posix
