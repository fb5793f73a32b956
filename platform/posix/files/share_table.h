// The share table: every open of a host file by the layer (handles, the runtime's descriptors and
// streams, copies, the profile engine, deletions) is registered here with what it does and what it lets
// others do, so that two opens meet as they would on the platform, in one process or in two. The
// process's own opens are answered by its table; each open also leaves a record on the file itself (a
// byte-range lock of its open file description, share_table.cpp), which every other process that uses
// the layer tests, whoever runs it. Only the one open (files/host_open.cpp) registers.
#ifndef PLATFORM_POSIX_SHARE_TABLE_H
#define PLATFORM_POSIX_SHARE_TABLE_H

#include <cstdint>
#include <mutex>

#include "platform/posix/types.h"

namespace win::posix {

// One open of a file in the share table: what it does (FILE_SHARE_READ, _WRITE, _DELETE bits for
// reading, writing, deleting) and what it lets others do (a share mode).
struct ShareRequest {
  DWORD access;
  DWORD share;
};

// The table's lock. A table of handles may share it, so that an open is registered and gets its handle,
// and a handle is removed and its open ended, under one lock.
std::mutex &ShareMutex();

// Registers an open of the file open on `fd` (`readable`: opened for reading, not for writing only),
// which stays open until the ticket is released. It is admitted when every open already registered, in
// this process or another, allows its access and it allows theirs: 0 and a ticket for ShareRelease,
// ERROR_SHARING_VIOLATION, or ERROR_ACCESS_DENIED when the file's status cannot be read to compare it. The file's identity is read only once another open of
// the process needs it. Access 0 is always admitted, with no ticket. The open's record on the file goes
// once the ticket is released and `fd` closed. ShareMutex() held.
DWORD ShareAcquireOpenLocked(int fd, bool readable, ShareRequest request, std::uint64_t *ticket);

// Ends a registered open; 0 is no ticket and is ignored.
void ShareRelease(std::uint64_t ticket);
// The same with ShareMutex() held.
void ShareReleaseLocked(std::uint64_t ticket);

// True when some registered open of this process of the file (st_dev, st_ino) does not share deletion:
// the test for a file no open of the deletion could reach.
bool ShareForbidsDelete(std::uint64_t device, std::uint64_t inode);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_SHARE_TABLE_H
