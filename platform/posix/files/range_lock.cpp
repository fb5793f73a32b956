// Byte-range locks of an open file description (files/range_lock.h). Written for Linux with glibc:
// open-file-description locks (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK).
#include "files/range_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace win::posix {
namespace {

struct flock Range(short type, off_t start, off_t length) {
  struct flock range;
  std::memset(&range, 0, sizeof range);  // l_pid must be 0 for a lock of an open file description
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return range;
}

int Control(int fd, int command, struct flock *range) {
  int result;
  do result = fcntl(fd, command, range);
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

RangeLocked TakeSharedRange(int fd, off_t start, off_t length) {
  struct flock range = Range(F_RDLCK, start, length);
  if (Control(fd, F_OFD_SETLK, &range) == 0) return RangeLocked::kTaken;
  if (errno == EAGAIN || errno == EACCES) return RangeLocked::kHeld;
  return errno == EBADF ? RangeLocked::kNoAccess : RangeLocked::kUnsupported;
}

bool TakeExclusiveRange(int fd, off_t start, off_t length, bool wait) {
  struct flock range = Range(F_WRLCK, start, length);
  return Control(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

void FreeRange(int fd, off_t start, off_t length) {
  struct flock range = Range(F_UNLCK, start, length);
  Control(fd, F_OFD_SETLK, &range);
}

bool FindOthersLock(int fd, off_t start, off_t length, off_t *found, off_t *foundLength) {
  // An exclusive lock meets every lock of another open; the open's own locks never meet it.
  struct flock range = Range(F_WRLCK, start, length);
  if (Control(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) return false;
  *found = range.l_start;
  *foundLength = range.l_len;
  return true;
}

namespace {

// The writers' lock: the first byte, far from the share records.
constexpr off_t kWritersByte = 0;
// How often a wait with a deadline tries a held lock again.
constexpr auto kLockRetry = std::chrono::milliseconds(1);

}  // namespace

bool LockByte(int fd, off_t byte, const std::chrono::steady_clock::time_point *deadline) {
  if (!deadline) return TakeExclusiveRange(fd, byte, 1, true);
  for (;;) {
    if (TakeExclusiveRange(fd, byte, 1, false)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    if (std::chrono::steady_clock::now() >= *deadline) {
      errno = EAGAIN;
      return false;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

bool LockFile(int fd, const std::chrono::steady_clock::time_point *deadline) {
  return LockByte(fd, kWritersByte, deadline);
}

bool TryLockFile(int fd) {
  if (TakeExclusiveRange(fd, kWritersByte, 1, false)) return true;
  if (errno == EACCES) errno = EAGAIN;
  return false;
}

bool NamedAt(const struct stat &held, int folder, const char *name) {
  struct stat named;
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
         named.st_dev == held.st_dev;
}

void UnlockFile(int fd) {
  const int saved = errno;
  FreeRange(fd, kWritersByte, 1);
  errno = saved;
}

ExclusiveLock::ExclusiveLock(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  if (LockFile(fd_, &deadline)) return;
  held_ = errno != EAGAIN;
  fd_ = -1;
}

ExclusiveLock::~ExclusiveLock() {
  if (fd_ >= 0) UnlockFile(fd_);
}

}  // namespace win::posix
