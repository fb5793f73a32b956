// Byte-range locks of an open file description (Linux's open-file-description locks): a lock belongs to
// one open of a file, in whatever process holds it, and the kernel frees it when the last descriptor of
// that open is closed, also when its process is killed. The layer's calls of them are here.
#ifndef PLATFORM_POSIX_RANGE_LOCK_H
#define PLATFORM_POSIX_RANGE_LOCK_H

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>

namespace win::posix {

// The block of bytes that holds the share table's records of opens (files/share_table.cpp), far beyond
// the data of any file. No other lock of the layer may reach into it (a lock of length 0 does: it runs
// to the end of every file): the share table takes any lock there for an open that shares nothing.
constexpr off_t kShareRecordsStart = 0x7FFFFFFFFFFFFF00;
constexpr off_t kShareRecordsLength = 64;

// What became of a lock that was asked for.
enum class RangeLocked {
  kTaken,
  kHeld,         // another open of the file holds a lock that excludes it
  kNoAccess,     // the descriptor's access does not allow that kind of lock (a shared one needs reading)
  kUnsupported,  // the file's host has no such locks
};

// Takes a shared lock of `length` bytes from `start` on the open of `fd`, without waiting.
RangeLocked TakeSharedRange(int fd, off_t start, off_t length);

// Takes an exclusive lock of `length` bytes from `start` on the open of `fd`, which must write; with
// `wait`, waits until no other open holds a lock there. False, errno set, when it is not taken (EAGAIN or
// EACCES: another open holds one, and `wait` is false).
bool TakeExclusiveRange(int fd, off_t start, off_t length, bool wait);

// Frees every lock the open of `fd` holds in the range.
void FreeRange(int fd, off_t start, off_t length);

// Looks for a lock of another open of the file over the range, of either kind. The question needs no
// particular access: any descriptor of the file may ask it. True and the lock's range (*found, *foundLength;
// a length of 0 reaches the end of every file) when there is one; false when there is none, or when the
// host cannot tell.
bool FindOthersLock(int fd, off_t start, off_t length, off_t *found, off_t *foundLength);

// The layer's one lock between the writers of a file: an exclusive lock on the first byte of the open
// file `fd`. It takes a descriptor open for writing, so that only someone who may write a file takes it;
// it belongs to that open of the file, so two opens exclude each other in one process or two; the kernel
// frees it when the open is closed, however its process ends, and it holds across PID namespaces (and
// hosts, on a network file system that carries it). A lock held elsewhere is waited for until
// `deadline`, or as long as it takes when deadline is null. True when taken; false with errno EAGAIN
// when it was still held at the deadline, or with the host's errno when it cannot lock this file so.
bool LockFile(int fd, const std::chrono::steady_clock::time_point *deadline);
// LockFile without waiting: false, errno EAGAIN, when the lock is held elsewhere now.
bool TryLockFile(int fd);
// Frees the lock LockFile took on `fd`.
void UnlockFile(int fd);
// LockFile's lock on the one byte at `byte` in place of the first, for a file that holds many such locks
// (the named mutexes' lock file, a byte for each name). The byte lies below kShareRecordsStart.
bool LockByte(int fd, off_t byte, const std::chrono::steady_clock::time_point *deadline);

// True when `name` in the folder open on `folder` (not followed, if a link) is the file whose status `held`
// the caller took through a descriptor it holds open, not one removed or replaced meanwhile: what a taker
// of LockFile checks once it holds the lock of a file that its holders remove or replace (temporaries,
// profile files). The held descriptor keeps the file's inode from being reused, so the same inode under
// the name is the same file, still linked.
bool NamedAt(const struct stat &held, int folder, const char *name);

// How long a writer waits for another's lock on a file before its call fails with ERROR_LOCK_VIOLATION:
// whoever holds it (a reader who took a read lock on it, say) makes writers fail, never hang.
constexpr std::chrono::seconds kLockWait{5};

// Holds the lock of the open file `fd` (LockFile) while it lives, waiting at most kLockWait for it. When
// it stays held elsewhere, held() is false and the caller fails with ERROR_LOCK_VIOLATION. A descriptor
// of -1, or a file the host cannot lock so (one open for reading only, a host without such locks),
// leaves the work to go on without the lock: held() is then true.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(int fd);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock &) = delete;
  ExclusiveLock &operator=(const ExclusiveLock &) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = true;
};

}  // namespace win::posix

#endif  // PLATFORM_POSIX_RANGE_LOCK_H
