// The process's share table (files/share_table.h).
#include "files/share_table.h"

#include <sys/stat.h>


#include "core/handle_table.h"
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

// The check and registration of an open (table mutex held).
DWORD AcquireLocked(RegisteredOpen open, std::uint64_t *ticket) {
  if (open.fd < 0 && Shares().AnyLocked([&open](RegisteredOpen &other) {
        return OpensFile(other, open.device, open.inode) &&
               ((open.request.access & ~other.request.share) != 0 ||
                (other.request.access & ~open.request.share) != 0);
      }))
    return ERROR_SHARING_VIOLATION;
  *ticket = Shares().AddLocked(open);
  return ERROR_SUCCESS;
}

}  // namespace

std::mutex &ShareMutex() {
  return Shares().mutex();
}

DWORD ShareAcquireOpenLocked(int fd, ShareRequest request, std::uint64_t *ticket) {
  *ticket = 0;
  if (request.access == 0) return ERROR_SUCCESS;
  // Alone in the table, the open is checked against nothing: its identity waits until another needs it.
  if (Shares().EmptyLocked()) return AcquireLocked(RegisteredOpen{0, 0, request, fd}, ticket);
  struct stat st;
  if (fstat(fd, &st) != 0) return ERROR_ACCESS_DENIED;
  return AcquireLocked(RegisteredOpen{st.st_dev, st.st_ino, request}, ticket);
}

void ShareRelease(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(ShareMutex());
  ShareReleaseLocked(ticket);
}

void ShareReleaseLocked(std::uint64_t ticket) {
  RegisteredOpen released;
  if (ticket != 0) Shares().TakeLocked(ticket, &released);
}

bool ShareForbidsDelete(std::uint64_t device, std::uint64_t inode) {
  std::lock_guard<std::mutex> lock(ShareMutex());
  return Shares().AnyLocked([device, inode](RegisteredOpen &open) {
    return OpensFile(open, device, inode) && (open.request.share & FILE_SHARE_DELETE) == 0;
  });
}

}  // namespace win::posix
