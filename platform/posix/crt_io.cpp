// The runtime's descriptor-level I/O, file status and permission change, over host descriptors. Names go
// through the resolver; opens take part in the process's share table, and the read-only attribute is
// enforced here as for handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "layer.h"
#include "platform/posix/crt.h"
#include "platform/posix/files.h"
#include "platform/posix/names.h"

// The host's <sys/stat.h> names its time fields through macros that would rename the runtime's.
#undef st_atime
#undef st_mtime
#undef st_ctime

namespace win {
namespace {

// Share tickets of the descriptors _sopen opened, released by _close.
struct DescriptorTable {
  std::mutex mutex;
  std::unordered_map<int, std::uint64_t> tickets;
};

DescriptorTable &Descriptors() {
  static DescriptorTable *table = new DescriptorTable;
  return *table;
}

int FailErrno(int error) {
  errno = error;
  return -1;
}

// Largest count handed to one host read or write.
constexpr std::size_t kMaxSystemCall = 1u << 30;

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

bool HasExecutableExtension(const std::string &hostPath) {
  std::string::size_type dot = hostPath.find_last_of("./");
  if (dot == std::string::npos || hostPath[dot] != '.') return false;
  std::string extension = hostPath.substr(dot + 1);
  for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "exe" || extension == "com" || extension == "bat" || extension == "cmd";
}

}  // namespace

int _sopen(const char *filename, int oflag, int shflag, int pmode) {
  DWORD share = 0;
  const int accessMode = oflag & (_O_RDONLY | _O_WRONLY | _O_RDWR);
  if (!filename || accessMode == (_O_WRONLY | _O_RDWR) || !ShareOfFlag(shflag, &share))
    return FailErrno(EINVAL);
  const bool reads = accessMode != _O_WRONLY;
  const bool writes = accessMode != _O_RDONLY;
  const bool truncates = (oflag & _O_TRUNC) != 0;

  std::string host;
  if (posix::ResolveName(filename, &host) != ERROR_SUCCESS) return FailErrno(ENOENT);
  struct stat st;
  const bool existed = stat(host.c_str(), &st) == 0;
  if (existed) {
    if (S_ISDIR(st.st_mode)) return FailErrno(EACCES);
    if ((oflag & _O_CREAT) && (oflag & _O_EXCL)) return FailErrno(EEXIST);
    if (posix::IsReadOnlyMode(st.st_mode) && (writes || truncates)) return FailErrno(EACCES);
  } else if (!(oflag & _O_CREAT)) {
    return FailErrno(ENOENT);
  }

  int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (oflag & _O_APPEND) flags |= O_APPEND;
  if (!existed) flags |= O_CREAT | O_EXCL;
  int fd = open(host.c_str(), flags, (pmode & _S_IWRITE) ? 0666 : 0444);
  if (fd < 0) return FailErrno(errno == EISDIR ? EACCES : errno);
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return FailErrno(EACCES);
  }
  posix::ShareRequest request{0, share};
  if (reads) request.access |= FILE_SHARE_READ;
  if (writes || truncates) request.access |= FILE_SHARE_WRITE;
  std::uint64_t ticket = 0;
  if (posix::ShareAcquire(st.st_dev, st.st_ino, request, &ticket) != ERROR_SUCCESS) {
    close(fd);
    return FailErrno(EACCES);
  }
  if (existed && truncates && ftruncate(fd, 0) != 0) {
    int error = errno;
    posix::ShareRelease(ticket);
    close(fd);
    return FailErrno(error);
  }
  DescriptorTable &table = Descriptors();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.tickets[fd] = ticket;
  return fd;
}

int _open(const char *filename, int oflag, int pmode) {
  return _sopen(filename, oflag, _SH_DENYNO, pmode);
}

int _read(int fd, void *buffer, unsigned int count) {
  if (count > INT_MAX) return FailErrno(EINVAL);
  char *bytes = static_cast<char *>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = count - done < kMaxSystemCall ? count - done : kMaxSystemCall;
    ssize_t got = read(fd, bytes + done, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int>(done);
}

int _write(int fd, const void *buffer, unsigned int count) {
  if (count > INT_MAX) return FailErrno(EINVAL);
  const char *bytes = static_cast<const char *>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = count - done < kMaxSystemCall ? count - done : kMaxSystemCall;
    ssize_t put = write(fd, bytes + done, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return done == 0 ? -1 : static_cast<int>(done);
    }
    done += static_cast<std::size_t>(put);
  }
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
    return FailErrno(EINVAL);
  }
  if (base < 0) return -1;
  const std::int64_t position = static_cast<std::int64_t>(base) + offset;
  if (position < 0 || position > INT32_MAX) return FailErrno(EINVAL);
  if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return -1;
  return static_cast<LONG>(position);
}

LONG _filelength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FailErrno(EBADF);
  if (st.st_size > static_cast<off_t>(INT32_MAX)) return FailErrno(EINVAL);
  return static_cast<LONG>(st.st_size);
}

int _close(int fd) {
  std::uint64_t ticket = 0;
  {
    DescriptorTable &table = Descriptors();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.tickets.find(fd);
    if (found != table.tickets.end()) {
      ticket = found->second;
      table.tickets.erase(found);
    }
  }
  posix::ShareRelease(ticket);
  if (close(fd) != 0) return FailErrno(EBADF);
  return 0;
}

int _stat(const char *path, struct _stat *buffer) {
  std::string host;
  if (!path || posix::ResolveName(path, &host) != ERROR_SUCCESS) return FailErrno(ENOENT);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FailErrno(errno == ENOTDIR ? ENOENT : errno);
  if (!S_ISDIR(st.st_mode) && st.st_size > static_cast<off_t>(INT32_MAX)) return FailErrno(EOVERFLOW);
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
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    drive = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(path[0])) - 'a');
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
  std::string host;
  if (!path || posix::ResolveName(path, &host) != ERROR_SUCCESS) return FailErrno(ENOENT);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FailErrno(errno == ENOTDIR ? ENOENT : errno);
  mode_t permissions = st.st_mode & 07777;
  permissions = (mode & _S_IWRITE) ? (permissions | S_IWUSR) : (permissions & ~mode_t{0222});
  if (chmod(host.c_str(), permissions) != 0) return -1;
  return 0;
}

}  // namespace win
