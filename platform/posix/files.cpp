// File handles over host descriptors, the process's share table, the platform's file attributes, and the
// copy and delete services. Every name goes through the resolver; the read-only attribute is enforced
// here, as the platform does for every user, root included.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/mutexes.h"
#include "platform/posix/names.h"

namespace win {
namespace posix {
namespace {

// ---- share table ----

// One registered open: its ticket, its file and its request. The opens are kept in one vector in the
// order of their tickets (tickets only grow), so that a ticket is found by binary search and an open
// is registered without allocating anything but the vector's growth: a process holds few opens at once,
// and checking a new one against all of them is a short scan.
struct RegisteredOpen {
  std::uint64_t ticket;
  std::uint64_t device;
  std::uint64_t inode;
  ShareRequest request;
  // An open registered by its descriptor (ShareAcquireOpen) until its identity is first needed: then
  // the file's status gives device and inode, and fd is -1. A status that cannot be read leaves the open
  // without identity (anonymous): it meets no other open.
  int fd = -1;
  bool anonymous = false;
};

struct ShareTable {
  std::mutex mutex;
  std::vector<RegisteredOpen> opens;  // ascending tickets
  std::uint64_t nextTicket = 1;
};

ShareTable &Shares() {
  static ShareTable *table = new ShareTable;  // never destroyed: handles may be closed by exit handlers
  return *table;
}

// True when `open` is an open of the file (device, inode) (table mutex held).
bool OpensFile(RegisteredOpen &open, std::uint64_t device, std::uint64_t inode) {
  if (open.fd >= 0) {
    struct stat st;
    open.anonymous = fstat(open.fd, &st) != 0;
    open.device = open.anonymous ? 0 : st.st_dev;
    open.inode = open.anonymous ? 0 : st.st_ino;
    open.fd = -1;
  }
  return !open.anonymous && open.device == device && open.inode == inode;
}

// ShareAcquire's check and registration (table mutex held).
DWORD AcquireLocked(ShareTable &table, RegisteredOpen open, std::uint64_t *ticket) {
  if (open.fd < 0) {
    for (RegisteredOpen &other : table.opens) {
      if (!OpensFile(other, open.device, open.inode)) continue;
      if ((open.request.access & ~other.request.share) != 0 ||
          (other.request.access & ~open.request.share) != 0)
        return ERROR_SHARING_VIOLATION;
    }
  }
  *ticket = open.ticket = table.nextTicket++;
  table.opens.push_back(open);
  return ERROR_SUCCESS;
}

// ShareAcquireOpen (table mutex held).
DWORD AcquireOpenLocked(ShareTable &table, int fd, ShareRequest request, std::uint64_t *ticket) {
  *ticket = 0;
  if (request.access == 0) return ERROR_SUCCESS;
  // Alone in the table, the open is checked against nothing: its identity waits until another needs it.
  if (table.opens.empty()) return AcquireLocked(table, RegisteredOpen{0, 0, 0, request, fd}, ticket);
  struct stat st;
  if (fstat(fd, &st) != 0) return ERROR_ACCESS_DENIED;
  return AcquireLocked(table, RegisteredOpen{0, st.st_dev, st.st_ino, request}, ticket);
}

// ShareRelease (table mutex held).
void ReleaseLocked(ShareTable &table, std::uint64_t ticket) {
  if (ticket == 0) return;
  auto found = std::lower_bound(table.opens.begin(), table.opens.end(), ticket,
                                [](const RegisteredOpen &open, std::uint64_t t) { return open.ticket < t; });
  if (found != table.opens.end() && found->ticket == ticket) table.opens.erase(found);
}

}  // namespace

DWORD ShareAcquire(std::uint64_t device, std::uint64_t inode, ShareRequest request, std::uint64_t *ticket) {
  *ticket = 0;
  if (request.access == 0) return ERROR_SUCCESS;
  ShareTable &table = Shares();
  std::lock_guard<std::mutex> lock(table.mutex);
  return AcquireLocked(table, RegisteredOpen{0, device, inode, request}, ticket);
}

DWORD ShareAcquireOpen(int fd, ShareRequest request, std::uint64_t *ticket) {
  ShareTable &table = Shares();
  std::lock_guard<std::mutex> lock(table.mutex);
  return AcquireOpenLocked(table, fd, request, ticket);
}

void ShareRelease(std::uint64_t ticket) {
  if (ticket == 0) return;
  ShareTable &table = Shares();
  std::lock_guard<std::mutex> lock(table.mutex);
  ReleaseLocked(table, ticket);
}

bool ShareForbidsDelete(std::uint64_t device, std::uint64_t inode) {
  ShareTable &table = Shares();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (RegisteredOpen &open : table.opens)
    if (OpensFile(open, device, inode) && (open.request.share & FILE_SHARE_DELETE) == 0) return true;
  return false;
}

// ---- attributes and errors ----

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

DWORD OpenErrorFromErrno(int error, const std::string &hostPath) {
  if (error != ENOENT) return ErrorFromErrno(error);
  std::string::size_type slash = hostPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace posix

namespace {

using posix::OpenErrorFromErrno;
using posix::ShareAcquire;
using posix::ShareRelease;

const char *LastComponent(const std::string &hostPath) {
  std::string::size_type slash = hostPath.find_last_of('/');
  return hostPath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

bool IsHiddenName(const std::string &hostPath) {
  return posix::AttributesOf(LastComponent(hostPath), S_IFREG | S_IWUSR, false) & FILE_ATTRIBUTE_HIDDEN;
}

// ---- handle table ----

struct FileObject {
  int fd;
  bool canRead;
  bool canWrite;
  std::uint64_t ticket;
};

// The open handles in ascending order of their values (values only grow, so a new one goes at the end
// and a handle is found by binary search).
struct HandleTable {
  // The share table's: a read open is registered there and gets its handle, and a handle is removed and
  // its open ended, under one lock.
  std::mutex &mutex = posix::Shares().mutex;
  std::vector<std::pair<std::uintptr_t, FileObject>> files;
  // Handle values are multiples of 4 from 0x1000 on: never null, never INVALID_HANDLE_VALUE.
  std::uintptr_t next = 0x1000;

  // The entry of `handle`, or files.end() (mutex held).
  std::vector<std::pair<std::uintptr_t, FileObject>>::iterator Find(HANDLE handle) {
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
    auto found = std::lower_bound(files.begin(), files.end(), value,
                                  [](const auto &entry, std::uintptr_t v) { return entry.first < v; });
    return found != files.end() && found->first == value ? found : files.end();
  }
};

HandleTable &Handles() {
  static HandleTable *table = new HandleTable;
  return *table;
}

// AddHandle (mutex held).
HANDLE AddHandleLocked(HandleTable &table, const FileObject &file) {
  std::uintptr_t value = table.next;
  table.next += 4;
  table.files.emplace_back(value, file);
  return reinterpret_cast<HANDLE>(value);
}

HANDLE AddHandle(const FileObject &file) {
  HandleTable &table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  return AddHandleLocked(table, file);
}

bool FindHandle(HANDLE handle, FileObject *file) {
  HandleTable &table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.Find(handle);
  if (found == table.files.end()) return false;
  *file = found->second;
  return true;
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

DWORD FailWith(DWORD code, DWORD result) {
  SetLastError(code);
  return result;
}

HANDLE FailHandle(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// Largest count handed to one host read or write; bigger requests take several calls. One write of
// hundreds of megabytes from a buffer is several times slower on Linux than the same bytes in pieces of
// a megabyte (measured: 300 MB in 0.6 s against 0.08 s), so big counts go in such pieces.
constexpr std::size_t kMaxSystemCall = 1u << 20;

// A read at least this large into memory the process may never have touched has its pages made ready
// first (see PrepareForRead).
constexpr std::size_t kLargeRead = 8u << 20;

// Makes the part of `buffer` that a read from the regular file `fd` will fill ready to be written, all at
// once: a read of hundreds of megabytes into a new heap block would otherwise stop at every 4 KiB page
// for the kernel to hand it out, which costs more than the copy itself (300 MB: 0.33 s against 0.19 s
// with the pages made ready, where a copy inside the kernel takes 0.16 s). The whole 2 MiB pieces inside
// the range are marked as worth large pages, then the range is faulted in writable. The contents of the
// buffer are not changed, only its pages are put in place, and nothing beyond what the file can deliver
// from its position is touched. Each step is a hint: where the kernel declines one (an older kernel, a
// mapping that takes no such hint), the read goes on as it would have.
void PrepareForRead(int fd, char *buffer, std::size_t count) {
  struct stat st;
  if (count < kLargeRead || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || position >= st.st_size) return;
  count = std::min(count, static_cast<std::size_t>(st.st_size - position));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t end = begin + count;
  // The whole units of `unit` bytes (a power of two) inside the range.
  auto inside = [begin, end](std::uintptr_t unit, std::uintptr_t *from, std::uintptr_t *to) {
    *from = (begin + unit - 1) & ~(unit - 1);
    *to = end & ~(unit - 1);
    return *to > *from;
  };
  std::uintptr_t from = 0, to = 0;
#ifdef MADV_HUGEPAGE
  if (inside(std::uintptr_t{2} << 20, &from, &to))
    (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0 && inside(static_cast<std::uintptr_t>(page), &from, &to))
    (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

// Reads `count` bytes, short only at the end of the file. Returns false (errno set) on an error.
bool ReadWhole(int fd, char *buffer, std::size_t count, std::size_t *done) {
  *done = 0;
  while (*done < count) {
    std::size_t chunk = count - *done < kMaxSystemCall ? count - *done : kMaxSystemCall;
    ssize_t got = read(fd, buffer + *done, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteWhole(int fd, const char *buffer, std::size_t count, std::size_t *done) {
  *done = 0;
  while (*done < count) {
    std::size_t chunk = count - *done < kMaxSystemCall ? count - *done : kMaxSystemCall;
    ssize_t put = write(fd, buffer + *done, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    *done += static_cast<std::size_t>(put);
  }
  return true;
}

// Copies the whole of `from` into `to` (both at offset 0), in the kernel where it can.
bool CopyContent(int from, int to) {
  for (;;) {
    ssize_t moved = copy_file_range(from, nullptr, to, nullptr, kMaxSystemCall, 0);
    if (moved > 0) continue;
    if (moved == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) break;
    return false;
  }
  // The kernel would not copy between these files: go through a buffer from where it stopped.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    std::size_t got = 0, put = 0;
    if (!ReadWhole(from, buffer.data(), buffer.size(), &got)) return false;
    if (got == 0) return true;
    if (!WriteWhole(to, buffer.data(), got, &put)) return false;
  }
}

// Gives `to` the source's permissions (and so its read-only attribute) and write time.
bool CopyStatus(int to, const struct stat &fromStatus) {
  const struct timespec times[2] = {fromStatus.st_atim, fromStatus.st_mtim};
  futimens(to, times);
  return fchmod(to, fromStatus.st_mode & 07777) == 0;
}

// Replaces the existing file at `destination` by a copy of `from`, whole or not at all: the copy is
// written beside it and renamed over it, so a copy that fails (a full disk) leaves the old file as it
// was. Returns 0, or the errno value of the failure.
int ReplaceWithCopy(int from, const std::string &destination, const struct stat &fromStatus) {
  char real[PATH_MAX];
  const std::string target = realpath(destination.c_str(), real) ? std::string(real) : destination;
  std::string temporary = target.substr(0, target.find_last_of('/') + 1) + ".tavutils-copy.XXXXXX";
  const int to = mkostemp(temporary.data(), O_CLOEXEC);
  if (to < 0) return errno;
  bool ok = CopyContent(from, to) && CopyStatus(to, fromStatus);
  int error = errno;
  if (close(to) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) == 0) return 0;
  if (ok) error = errno;
  unlink(temporary.c_str());
  return error;
}

// What an open asks of the share table: the access it takes and the sharing it grants others.
posix::ShareRequest RequestFor(DWORD dwDesiredAccess, DWORD dwShareMode, bool reads, bool writes) {
  posix::ShareRequest request{0, dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)};
  if (reads) request.access |= FILE_SHARE_READ;
  if (writes) request.access |= FILE_SHARE_WRITE;
  if (dwDesiredAccess & DELETE) request.access |= FILE_SHARE_DELETE;
  return request;
}

// The rest of an open once the host has opened fd: a directory is refused, the share table admits the
// open (or refuses it, changing nothing), then an existing file is emptied when the disposition says so.
HANDLE AdmitOpen(int fd, DWORD dwDesiredAccess, DWORD dwShareMode, bool existed, bool truncates,
                 bool wantRead, bool wantWrite, DWORD dwCreationDisposition) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return FailHandle(ERROR_ACCESS_DENIED);
  }

  // Emptying an existing file writes it.
  const posix::ShareRequest request =
      RequestFor(dwDesiredAccess, dwShareMode, wantRead, wantWrite || (existed && truncates));
  std::uint64_t ticket = 0;
  if (DWORD error = ShareAcquire(st.st_dev, st.st_ino, request, &ticket)) {
    close(fd);
    return FailHandle(error);
  }
  // Emptied only once the share table has admitted the open: a refused open changes nothing.
  if (existed && truncates && ftruncate(fd, 0) != 0) {
    int error = errno;
    ShareRelease(ticket);
    close(fd);
    return FailHandle(posix::ErrorFromErrno(error));
  }
  if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return AddHandle(FileObject{fd, wantRead, wantWrite, ticket});
}

// True when the file open on `fd` (read-only) is no folder. The host is asked to copy nothing from the
// descriptor to itself: it refuses a folder as such (EISDIR) before anything else, any other file that
// is not a regular one with EINVAL, and a regular file, which a read-only descriptor cannot receive, with
// EBADF, all before touching the file; that costs a third of reading its status. Any other answer
// (another host) leaves the question to the status.
bool IsNoFolder(int fd) {
  const int saved = errno;
  const bool answered = copy_file_range(fd, nullptr, fd, nullptr, 0, 0) < 0;
  const int answer = errno;
  errno = saved;
  if (answered && (answer == EBADF || answer == EINVAL)) return true;
  if (answered && answer == EISDIR) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
}

// AdmitOpen for an existing file opened read-only: nothing is emptied or reported. The share table
// takes the file's identity only when another open needs it.
HANDLE AdmitExisting(int fd, DWORD dwDesiredAccess, DWORD dwShareMode, bool wantRead) {
  if (!IsNoFolder(fd)) {
    close(fd);
    return FailHandle(ERROR_ACCESS_DENIED);
  }
  const posix::ShareRequest request = RequestFor(dwDesiredAccess, dwShareMode, wantRead, false);
  HandleTable &table = Handles();
  std::unique_lock<std::mutex> lock(table.mutex);
  std::uint64_t ticket = 0;
  if (DWORD error = posix::AcquireOpenLocked(posix::Shares(), fd, request, &ticket)) {
    lock.unlock();
    close(fd);
    return FailHandle(error);
  }
  return AddHandleLocked(table, FileObject{fd, wantRead, false, ticket});
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING)
    return FailHandle(ERROR_INVALID_PARAMETER);
  const bool wantRead = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
  const bool wantWrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  if (dwCreationDisposition == TRUNCATE_EXISTING && !wantWrite) return FailHandle(ERROR_INVALID_PARAMETER);

  // An existing file opened for reading, by its name as it stands on disk (the common case): one open,
  // with nothing looked up first. That open succeeds exactly when resolution would find every
  // component by its exact name, and leads to the same file and the same checks; any other case (or
  // failure) is resolved in full below.
  struct stat st;
  if (dwCreationDisposition == OPEN_EXISTING && !wantWrite) {
    char exact[PATH_MAX];
    if (posix::ExactHostPath(lpFileName, exact, sizeof exact) == ERROR_SUCCESS) {
      const int fd = open(exact, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) return AdmitExisting(fd, dwDesiredAccess, dwShareMode, wantRead);
    }
  }

  std::string host;
  if (DWORD error = posix::ResolveName(lpFileName, &host)) return FailHandle(error);

  const bool existed = stat(host.c_str(), &st) == 0;
  const bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
  if (existed) {
    if (S_ISDIR(st.st_mode)) return FailHandle(ERROR_ACCESS_DENIED);
    if (dwCreationDisposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
    if (posix::IsReadOnlyMode(st.st_mode) && (wantWrite || truncates)) return FailHandle(ERROR_ACCESS_DENIED);
    if (dwCreationDisposition == CREATE_ALWAYS && IsHiddenName(host) &&
        (dwFlagsAndAttributes & FILE_ATTRIBUTE_HIDDEN) == 0)
      return FailHandle(ERROR_ACCESS_DENIED);
  } else if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
    return FailHandle(OpenErrorFromErrno(errno, host));
  }

  int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (!existed) flags |= O_CREAT | O_EXCL;
  int fd = open(host.c_str(), flags, mode);
  if (fd < 0) {
    // EEXIST: a name that appeared since it was looked at, or a link that leads nowhere.
    const int error = errno;
    if (error == EEXIST)
      return FailHandle(dwCreationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    return FailHandle(OpenErrorFromErrno(error, host));
  }
  return AdmitOpen(fd, dwDesiredAccess, dwShareMode, existed, truncates, wantRead, wantWrite,
                   dwCreationDisposition);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped) return Fail(ERROR_INVALID_PARAMETER);
  FileObject file;
  if (!FindHandle(hFile, &file)) return Fail(ERROR_INVALID_HANDLE);
  if (!file.canRead) return Fail(ERROR_ACCESS_DENIED);
  std::size_t done = 0;
  PrepareForRead(file.fd, static_cast<char *>(lpBuffer), nNumberOfBytesToRead);
  bool ok = ReadWhole(file.fd, static_cast<char *>(lpBuffer), nNumberOfBytesToRead, &done);
  int error = errno;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
  return ok ? true : Fail(posix::ErrorFromErrno(error));
}

BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped) return Fail(ERROR_INVALID_PARAMETER);
  FileObject file;
  if (!FindHandle(hFile, &file)) return Fail(ERROR_INVALID_HANDLE);
  if (!file.canWrite) return Fail(ERROR_ACCESS_DENIED);
  std::size_t done = 0;
  bool ok = WriteWhole(file.fd, static_cast<const char *>(lpBuffer), nNumberOfBytesToWrite, &done);
  int error = errno;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
  return ok ? true : Fail(posix::ErrorFromErrno(error));
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  FileObject file;
  if (!FindHandle(hFile, &file)) return FailWith(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  std::int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh)
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
        static_cast<DWORD>(lDistanceToMove));
  std::int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    base = lseek(file.fd, 0, SEEK_CUR);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    base = fstat(file.fd, &st) == 0 ? st.st_size : -1;
  } else if (dwMoveMethod != FILE_BEGIN) {
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (base < 0) return FailWith(posix::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  std::int64_t position = 0;
  if (__builtin_add_overflow(base, distance, &position))
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (position < 0) return FailWith(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFFll)
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (lseek(file.fd, position, SEEK_SET) < 0)
    return FailWith(posix::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (lpDistanceToMoveHigh)
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  DWORD low = static_cast<DWORD>(position);
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  FileObject file;
  if (!FindHandle(hFile, &file)) return FailWith(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  struct stat st;
  if (fstat(file.fd, &st) != 0) return FailWith(posix::ErrorFromErrno(errno), INVALID_FILE_SIZE);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL CloseHandle(HANDLE hObject) {
  FileObject file;
  {
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.Find(hObject);
    if (found == table.files.end()) return posix::CloseMutexHandle(hObject) ? true : Fail(ERROR_INVALID_HANDLE);
    file = found->second;
    table.files.erase(found);
    posix::ReleaseLocked(posix::Shares(), file.ticket);
  }
  close(file.fd);
  return true;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
  // A name whose entry exists spelled as written (the common case) needs no lookup: its exact path
  // leads through every component by its exact name, which is what resolution would find. Any other
  // name is resolved in full.
  char exact[PATH_MAX];
  std::string resolved;
  const char *host = exact;
  struct stat st;
  if (posix::ExactHostPath(lpFileName, exact, sizeof exact) != ERROR_SUCCESS || lstat(exact, &st) != 0) {
    if (DWORD error = posix::ResolveName(lpFileName, &resolved)) return Fail(error);
    if (lstat(resolved.c_str(), &st) != 0) return Fail(OpenErrorFromErrno(errno, resolved));
    host = resolved.c_str();
  }
  if (S_ISLNK(st.st_mode)) {
    // A link is deleted itself, unless it stands for a directory.
    struct stat target;
    if (stat(host, &target) == 0 && S_ISDIR(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  } else {
    if (S_ISDIR(st.st_mode) || posix::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (posix::ShareForbidsDelete(st.st_dev, st.st_ino)) return Fail(ERROR_SHARING_VIOLATION);
  }
  if (unlink(host) != 0) return Fail(posix::ErrorFromErrno(errno));
  return true;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  std::string source, destination;
  if (DWORD error = posix::ResolveName(lpExistingFileName, &source)) return Fail(error);
  if (DWORD error = posix::ResolveName(lpNewFileName, &destination)) return Fail(error);

  int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Fail(OpenErrorFromErrno(errno, source));
  struct stat fromStatus;
  if (fstat(from, &fromStatus) != 0 || S_ISDIR(fromStatus.st_mode)) {
    close(from);
    return Fail(ERROR_ACCESS_DENIED);
  }
  std::uint64_t fromTicket = 0;
  if (DWORD error = ShareAcquire(fromStatus.st_dev, fromStatus.st_ino,
                                 posix::ShareRequest{FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_DELETE},
                                 &fromTicket)) {
    close(from);
    return Fail(error);
  }
  auto fail = [&](DWORD code, int to) {
    if (to >= 0) close(to);
    ShareRelease(fromTicket);
    close(from);
    return Fail(code);
  };

  struct stat toStatus;
  const bool existed = stat(destination.c_str(), &toStatus) == 0;
  if (existed) {
    if (toStatus.st_dev == fromStatus.st_dev && toStatus.st_ino == fromStatus.st_ino)
      return fail(ERROR_SHARING_VIOLATION, -1);
    if (bFailIfExists) return fail(ERROR_FILE_EXISTS, -1);
    if (S_ISDIR(toStatus.st_mode) || posix::IsReadOnlyMode(toStatus.st_mode) || IsHiddenName(destination))
      return fail(ERROR_ACCESS_DENIED, -1);
  }
  int to = open(destination.c_str(), O_WRONLY | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0666);
  if (to < 0) return fail(errno == EEXIST ? ERROR_FILE_EXISTS : OpenErrorFromErrno(errno, destination), -1);
  std::uint64_t toTicket = 0;
  if (fstat(to, &toStatus) != 0) return fail(posix::ErrorFromErrno(errno), to);
  if (toStatus.st_dev == fromStatus.st_dev && toStatus.st_ino == fromStatus.st_ino)
    return fail(ERROR_SHARING_VIOLATION, to);
  if (DWORD error =
          ShareAcquire(toStatus.st_dev, toStatus.st_ino, posix::ShareRequest{FILE_SHARE_WRITE, 0}, &toTicket))
    return fail(error, to);

  // The copy carries the source's permissions (and so its read-only attribute) and its write time.
  bool ok;
  int error;
  if (existed) {
    error = ReplaceWithCopy(from, destination, fromStatus);
    ok = error == 0;
  } else {
    ok = CopyContent(from, to) && CopyStatus(to, fromStatus);
    error = errno;
  }
  ShareRelease(toTicket);
  if (!ok) {
    if (!existed) unlink(destination.c_str());
    return fail(posix::ErrorFromErrno(error), to);
  }
  close(to);
  ShareRelease(fromTicket);
  close(from);
  return true;
}

}  // namespace win
