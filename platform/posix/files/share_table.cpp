// The process's share table and the opens' records on the files (files/share_table.h). Written for
// Linux with glibc: a descriptor is opened again for reading through /proc/self/fd.
#include "files/share_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "core/handle_table.h"
#include "files/range_lock.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"

namespace win::posix {
namespace {

// One registered open: its file and its request, under its ticket in a handle table (a process holds
// few opens at once, and checking a new one against all of them is a short scan).
struct RegisteredOpen {
  std::uint64_t device;
  std::uint64_t inode;
  ShareRequest request;
  // An open registered by its descriptor until its identity is first needed: then the file's status
  // gives device and inode, and fd is -1. A status that cannot be read leaves the open without identity
  // (anonymous): it meets no other open.
  int fd = -1;
  bool anonymous = false;
  // The descriptor that holds the open's record when its own cannot (an open for writing only),
  // closed when the open ends; -1 when the open's own descriptor holds it, or none was set.
  int recordFd = -1;
};

// Tickets are never 0, which is no ticket.
constexpr std::uintptr_t kFirstTicket = 4;

HandleTable<RegisteredOpen> &Shares() {
  // never destroyed: handles may be closed by exit handlers
  static auto *table = new HandleTable<RegisteredOpen>(kFirstTicket);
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

// True when two opens of one file may not stand together: the access of one is not shared by the other.
bool Conflict(ShareRequest one, ShareRequest other) {
  return (one.access & ~other.share) != 0 || (other.access & ~one.share) != 0;
}

// ---- The records on the file, for the other processes
//
// Every open that the table admits also leaves a record on the file itself, which every other process
// that uses the layer tests: a shared byte-range lock of the open's file description on one byte of the
// block kShareRecordsStart (files/range_lock.h), far beyond the data of any file, so that no read, write
// or length ever meets it. The byte says what the open does and what it lets others do: the block's
// start + access * 8 + share, with the bits FILE_SHARE_READ, _WRITE and _DELETE for both. The kernel frees
// the record when the open's last descriptor closes, also when its process dies, so a record always stands
// for an open that still exists; no lock file and no other process is involved.
//
// An open sets its record first and tests the others' second: of two opens that conflict, the later
// one to test sees the earlier one's record, so they may both fail, never both succeed. No gate is
// needed. The test asks for an exclusive lock over the block: the kernel then names a record of another
// open (its own never count), whatever access the asking descriptor has. A record that does not
// conflict is stepped over by testing the bytes on either side of it.
off_t RecordOf(ShareRequest request) {
  return kShareRecordsStart + static_cast<off_t>(request.access * 8 + request.share);
}

// True when some other open's record in [from, to) of the block conflicts with `request`. A lock there
// that is no record (another program's lock over the file) is taken for a conflicting open: such a
// program's opens cannot be told apart.
bool OthersConflict(int fd, ShareRequest request, off_t from, off_t to) {
  if (from >= to) return false;
  off_t found = 0, length = 0;
  if (!FindOthersLock(fd, from, to - from, &found, &length)) return false;
  if (length != 1 || found < from || found >= to) return true;
  const auto byte = static_cast<DWORD>(found - kShareRecordsStart);
  return Conflict(request, ShareRequest{byte / 8, byte % 8}) || OthersConflict(fd, request, from, found) ||
         OthersConflict(fd, request, found + 1, to);
}

// Sets the record of an open of `request` on `fd` and tests the other opens' records: 0, with
// *recordFd the descriptor opened to hold the record (or -1), or ERROR_SHARING_VIOLATION with the
// record withdrawn. A shared lock needs a descriptor that reads: an open for writing only (`readable`
// false; the kernel refuses such a descriptor any read lock, so it is not asked) has its record held by a
// second open of the same file for reading; where the caller may not read the file, the open sets no
// record and still tests the others'. A file whose host has no such locks takes no records.
DWORD RecordOpen(int fd, bool readable, ShareRequest request, int *recordFd) {
  *recordFd = -1;
  const off_t record = RecordOf(request);
  int holder = fd;
  RangeLocked taken = readable ? TakeSharedRange(fd, record, 1) : RangeLocked::kNoAccess;
  if (taken == RangeLocked::kNoAccess) {
    // "/proc/self/fd/" and the descriptor's number, which has at most as many digits as an int.
    constexpr std::string_view kSelf = "/proc/self/fd/";
    char self[kSelf.size() + std::numeric_limits<int>::digits10 + 2];
    char *const digits = std::copy(kSelf.begin(), kSelf.end(), self);
    *std::to_chars(digits, self + sizeof self - 1, fd).ptr = '\0';
    *recordFd = open(self, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*recordFd >= 0) {
      holder = *recordFd;
      taken = TakeSharedRange(holder, record, 1);
    }
  }
  if (taken == RangeLocked::kUnsupported) {
    if (*recordFd >= 0) close(*recordFd);
    *recordFd = -1;
    return ERROR_SUCCESS;
  }
  if (taken == RangeLocked::kHeld ||
      OthersConflict(holder, request, kShareRecordsStart, kShareRecordsStart + kShareRecordsLength)) {
    if (taken == RangeLocked::kTaken) FreeRange(holder, record, 1);
    if (*recordFd >= 0) close(*recordFd);
    *recordFd = -1;
    return ERROR_SHARING_VIOLATION;
  }
  return ERROR_SUCCESS;
}

// The check and registration of an open (table mutex held): the table answers for the process's own
// opens, the records for the others'.
DWORD AcquireLocked(int fd, bool readable, RegisteredOpen open, std::uint64_t *ticket) {
  if (open.fd < 0 && Shares().AnyLocked([&open](RegisteredOpen &other) {
        return OpensFile(other, open.device, open.inode) && Conflict(open.request, other.request);
      }))
    return ERROR_SHARING_VIOLATION;
  if (DWORD code = RecordOpen(fd, readable, open.request, &open.recordFd)) return code;
  *ticket = Shares().AddLocked(open);
  return ERROR_SUCCESS;
}

}  // namespace

std::mutex &ShareMutex() {
  return Shares().mutex();
}

DWORD ShareAcquireOpenLocked(int fd, bool readable, ShareRequest request, std::uint64_t *ticket) {
  *ticket = 0;
  if (request.access == 0) return ERROR_SUCCESS;
  // Alone in the table, the open is checked against nothing: its identity waits until another needs it.
  if (Shares().EmptyLocked()) return AcquireLocked(fd, readable, RegisteredOpen{0, 0, request, fd}, ticket);
  struct stat st;
  if (fstat(fd, &st) != 0) return ERROR_ACCESS_DENIED;
  return AcquireLocked(fd, readable, RegisteredOpen{st.st_dev, st.st_ino, request}, ticket);
}

void ShareRelease(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(ShareMutex());
  ShareReleaseLocked(ticket);
}

void ShareReleaseLocked(std::uint64_t ticket) {
  RegisteredOpen released;
  if (ticket != 0 && Shares().TakeLocked(ticket, &released) && released.recordFd >= 0)
    close(released.recordFd);
}

bool ShareForbidsDelete(std::uint64_t device, std::uint64_t inode) {
  std::lock_guard<std::mutex> lock(ShareMutex());
  return Shares().AnyLocked([device, inode](RegisteredOpen &open) {
    return OpensFile(open, device, inode) && (open.request.share & FILE_SHARE_DELETE) == 0;
  });
}

}  // namespace win::posix
