// The runtime's descriptor-level I/O, file status and permission change, over host descriptors. Opens go
// through the layer's one open (files/host_open.h), as handles do, and transfers through its one I/O loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/case_fold.h"
#include "core/handle_table.h"
#include "files/host_open.h"
#include "files/io.h"
#include "core/layer.h"
#include "platform/posix/crt.h"
#include "platform/posix/files.h"
#include "names/names.h"
#include "files/share_table.h"

// The host's <sys/stat.h> names its time fields through macros that would rename the runtime's.
#undef st_atime
#undef st_mtime
#undef st_ctime

namespace win {
namespace {

// The share tickets of the descriptors _sopen opened, by descriptor, released by _close.
posix::HandleTable<std::uint64_t> &Descriptors() {
  static auto *table = new posix::HandleTable<std::uint64_t>(0);
  return *table;
}

// The share mode a share flag stands for.
bool ShareOfFlag(int shflag, DWORD *share) {
  switch (shflag) {
    case _SH_DENYRW:
      *share = 0;
      return true;
    case _SH_DENYWR:
      *share = FILE_SHARE_READ;
      return true;
    case _SH_DENYRD:
      *share = FILE_SHARE_WRITE;
      return true;
    case _SH_DENYNO:
      *share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      return true;
    default:
      return false;
  }
}

// What the runtime's open flags ask of an existing or missing file.
DWORD DispositionOf(int oflag) {
  if (oflag & _O_CREAT) {
    if (oflag & _O_EXCL) return CREATE_NEW;
    return (oflag & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  return (oflag & _O_TRUNC) ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

bool HasExecutableExtension(const std::string &hostPath) {
  std::string::size_type dot = hostPath.find_last_of("./");
  if (dot == std::string::npos || hostPath[dot] != '.') return false;
  const std::string extension = posix::FoldedCopy(std::string_view(hostPath).substr(dot + 1));
  return extension == "exe" || extension == "com" || extension == "bat" || extension == "cmd";
}

// Resolves path and reads the status of the file it names: 0, or the runtime's errno value.
int StatusOf(const char *path, std::string *host, struct stat *st) {
  if (!path) return ENOENT;
  if (const DWORD code = posix::ResolveName(path, host)) return posix::ErrnoFromError(code);
  return stat(host->c_str(), st) == 0 ? 0 : posix::ErrnoFromErrno(errno);
}

}  // namespace

int _sopen(const char *filename, int oflag, int shflag, int pmode) {
  DWORD share = 0;
  const int accessMode = oflag & (_O_RDONLY | _O_WRONLY | _O_RDWR);
  if (!filename || accessMode == (_O_WRONLY | _O_RDWR) || !ShareOfFlag(shflag, &share))
    return posix::FailErrno(EINVAL);
  posix::HostOpenRequest request;
  request.reads = accessMode != _O_WRONLY;
  request.writes = accessMode != _O_RDONLY;
  request.share = share;
  request.disposition = DispositionOf(oflag);
  request.append = (oflag & _O_APPEND) != 0;
  request.readOnly = (pmode & _S_IWRITE) == 0;
  posix::HostOpened opened;
  if (!posix::OpenHostFile(filename, request, &opened)) return posix::FailErrno(opened.error);
  Descriptors().Put(static_cast<std::uintptr_t>(opened.fd), opened.ticket);
  return opened.fd;
}

int _open(const char *filename, int oflag, int pmode) {
  return _sopen(filename, oflag, _SH_DENYNO, pmode);
}

int _read(int fd, void *buffer, unsigned int count) {
  if (count > INT_MAX) return posix::FailErrno(EINVAL);
  std::size_t done = 0;
  if (!posix::ReadAll(fd, static_cast<char *>(buffer), count, &done)) return -1;
  return static_cast<int>(done);
}

// A write that fails after some bytes reports the bytes written; one that writes none fails.
int _write(int fd, const void *buffer, unsigned int count) {
  if (count > INT_MAX) return posix::FailErrno(EINVAL);
  std::size_t done = 0;
  if (!posix::WriteAll(fd, static_cast<const char *>(buffer), count, &done) && done == 0) return -1;
  return static_cast<int>(done);
}

LONG _lseek(int fd, LONG offset, int origin) {
  off_t base = 0;
  if (origin == SEEK_CUR) {
    base = lseek(fd, 0, SEEK_CUR);
  } else if (origin == SEEK_END) {
    struct stat st;
    base = fstat(fd, &st) == 0 ? st.st_size : -1;
  } else if (origin != SEEK_SET) {
    return posix::FailErrno(EINVAL);
  }
  if (base < 0) return -1;
  const std::int64_t position = static_cast<std::int64_t>(base) + offset;
  if (position < 0 || position > INT32_MAX) return posix::FailErrno(EINVAL);
  if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return -1;
  return static_cast<LONG>(position);
}

LONG _filelength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return posix::FailErrno(EBADF);
  if (st.st_size > static_cast<off_t>(INT32_MAX)) return posix::FailErrno(EINVAL);
  return static_cast<LONG>(st.st_size);
}

int _close(int fd) {
  std::uint64_t ticket = 0;
  if (fd >= 0 && Descriptors().Take(static_cast<std::uintptr_t>(fd), &ticket)) posix::ShareRelease(ticket);
  if (close(fd) != 0) return posix::FailErrno(EBADF);
  return 0;
}

int _stat(const char *path, struct _stat *buffer) {
  std::string host;
  struct stat st;
  if (const int error = StatusOf(path, &host, &st)) return posix::FailErrno(error);
  if (!S_ISDIR(st.st_mode) && st.st_size > static_cast<off_t>(INT32_MAX)) return posix::FailErrno(EOVERFLOW);
  unsigned mode = _S_IREAD;
  if (S_ISDIR(st.st_mode)) {
    mode |= _S_IFDIR | _S_IWRITE | _S_IEXEC;
  } else {
    mode |= _S_IFREG;
    if (!posix::IsReadOnlyMode(st.st_mode)) mode |= _S_IWRITE;
    if (HasExecutableExtension(host)) mode |= _S_IEXEC;
  }
  mode |= (mode & 0700) >> 3;
  mode |= (mode & 0700) >> 6;
  std::memset(buffer, 0, sizeof *buffer);
  unsigned drive = 0;
  if (posix::HasDriveLetter(path)) drive = static_cast<unsigned>(posix::FoldCase(path[0]) - 'a');
  buffer->st_dev = buffer->st_rdev = drive;
  buffer->st_mode = static_cast<unsigned short>(mode);
  buffer->st_nlink = 1;
  buffer->st_size = S_ISDIR(st.st_mode) ? 0 : static_cast<LONG>(st.st_size);
  buffer->st_atime = st.st_atim.tv_sec;
  buffer->st_mtime = st.st_mtim.tv_sec;
  buffer->st_ctime = st.st_ctim.tv_sec;
  return 0;
}

int _chmod(const char *path, int mode) {
  // A reserved device is never read-only (as _access answers): making it writable changes nothing and
  // succeeds; it cannot be made read-only.
  posix::ResolvedName device;
  if (path && posix::ResolveName(path, &device) == ERROR_SUCCESS && device.device != posix::Device::kNone)
    return (mode & _S_IWRITE) ? 0 : posix::FailErrno(EACCES);
  std::string host;
  struct stat st;
  if (const int error = StatusOf(path, &host, &st)) return posix::FailErrno(error);
  mode_t permissions = st.st_mode & 07777;
  permissions = (mode & _S_IWRITE) ? (permissions | S_IWUSR) : (permissions & ~mode_t{0222});
  if (chmod(host.c_str(), permissions) != 0) return posix::FailErrno(posix::ErrnoFromErrno(errno));
  return 0;
}

}  // namespace win
