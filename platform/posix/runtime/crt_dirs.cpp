// The runtime's drives and directories (_getdrive, _chdrive, _chdir, _getcwd, _getdcwd) and its existence
// test (_access), all over the name resolver, which keeps the current drive and directories.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/layer.h"
#include "platform/posix/crt.h"
#include "platform/posix/errors.h"
#include "names/names.h"

namespace win {
namespace {

// Copies a directory name out the runtime's way: into buffer when it fits, into a fresh heap block of
// at least maxlen bytes when buffer is null.
char *CopyOut(const std::string &name, char *buffer, int maxlen) {
  const std::size_t needed = name.size() + 1;
  if (!buffer) {
    const std::size_t size = maxlen > 0 && static_cast<std::size_t>(maxlen) > needed ? maxlen : needed;
    buffer = static_cast<char *>(std::malloc(size));
    if (!buffer) {
      return posix::FailErrno(ENOMEM, static_cast<char *>(nullptr));
    }
  } else if (maxlen <= 0) {
    return posix::FailErrno(EINVAL, static_cast<char *>(nullptr));
  } else if (needed > static_cast<std::size_t>(maxlen)) {
    return posix::FailErrno(ERANGE, static_cast<char *>(nullptr));
  }
  std::memcpy(buffer, name.c_str(), needed);
  return buffer;
}

}  // namespace

int _getdrive() {
  return posix::CurrentDrive();
}

int _chdrive(int drive) {
  if (const DWORD code = posix::SelectDrive(drive); code != ERROR_SUCCESS) {
    return posix::FailWithErrno(code, EACCES);
  }
  return 0;
}

int _chdir(const char *dirname) {
  if (const DWORD code = posix::ChangeDirectory(dirname); code != ERROR_SUCCESS) {
    return posix::FailWithErrno(code, ENOENT);
  }
  return 0;
}

char *_getcwd(char *buffer, int maxlen) {
  return CopyOut(posix::CurrentDirectory(), buffer, maxlen);
}

char *_getdcwd(int drive, char *buffer, int maxlen) {
  std::string directory;
  if (const DWORD code = posix::DriveDirectory(drive, &directory); code != ERROR_SUCCESS) {
    return posix::FailWithErrno(code, EACCES, static_cast<char *>(nullptr));
  }
  return CopyOut(directory, buffer, maxlen);
}

int _access(const char *path, int mode) {
  if (mode != 0 && mode != 2 && mode != 4 && mode != 6) {
    return posix::FailErrno(EINVAL);
  }
  posix::ResolvedName r;
  struct stat st;
  if (!path || posix::ResolveName(path, &r) != ERROR_SUCCESS) return posix::FailErrno(ENOENT);
  if (r.device != posix::Device::kNone) return 0;  // a reserved device exists, and none is read-only
  if (!r.exists || stat(r.host.c_str(), &st) != 0) {
    return posix::FailErrno(ENOENT);
  }
  // Only the read-only attribute counts, and a directory has none.
  if ((mode & 2) && !S_ISDIR(st.st_mode) && posix::IsReadOnlyMode(st.st_mode)) {
    return posix::FailErrno(EACCES);
  }
  return 0;
}

}  // namespace win
