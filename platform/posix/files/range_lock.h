// Byte-range locks of an open file description (Linux's open-file-description locks): a lock belongs to
// one open of a file, in whatever process holds it, and the kernel frees it when the last descriptor of
// that open is closed, also when its process is killed. The layer's calls of them are here.
#ifndef PLATFORM_POSIX_RANGE_LOCK_H
#define PLATFORM_POSIX_RANGE_LOCK_H

#include <sys/types.h>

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

}  // namespace win::posix

#endif  // PLATFORM_POSIX_RANGE_LOCK_H
