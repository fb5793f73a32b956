// The process's share table (files/share_table.h).
#include "files/share_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/posix/errors.h"
#include "platform/posix/files.h"

namespace win::posix {
namespace {

// One registered open: its ticket, its file and its request. The opens are kept in one vector in the
// order of their tickets (tickets only grow), so that a ticket is found by binary search and an open
// is registered without allocating anything but the vector's growth: a process holds few opens at once,
// and checking a new one against all of them is a short scan.
struct RegisteredOpen {
  std::uint64_t ticket;
  std::uint64_t device;
  std::uint64_t inode;
  ShareRequest request;
  // An open registered by its descriptor until its identity is first needed: then the file's status
  // gives device and inode, and fd is -1. A status that cannot be read leaves the open without identity
  // (anonymous): it meets no other open.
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

// The check and registration of an open (table mutex held).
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

}  // namespace

std::mutex &ShareMutex() {
  return Shares().mutex;
}

DWORD ShareAcquireOpenLocked(int fd, ShareRequest request, std::uint64_t *ticket) {
  ShareTable &table = Shares();
  *ticket = 0;
  if (request.access == 0) return ERROR_SUCCESS;
  // Alone in the table, the open is checked against nothing: its identity waits until another needs it.
  if (table.opens.empty()) return AcquireLocked(table, RegisteredOpen{0, 0, 0, request, fd}, ticket);
  struct stat st;
  if (fstat(fd, &st) != 0) return ERROR_ACCESS_DENIED;
  return AcquireLocked(table, RegisteredOpen{0, st.st_dev, st.st_ino, request}, ticket);
}

void ShareRelease(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(ShareMutex());
  ShareReleaseLocked(ticket);
}

void ShareReleaseLocked(std::uint64_t ticket) {
  if (ticket == 0) return;
  ShareTable &table = Shares();
  auto found = std::lower_bound(table.opens.begin(), table.opens.end(), ticket,
                                [](const RegisteredOpen &open, std::uint64_t t) { return open.ticket < t; });
  if (found != table.opens.end() && found->ticket == ticket) table.opens.erase(found);
}

bool ShareForbidsDelete(std::uint64_t device, std::uint64_t inode) {
  ShareTable &table = Shares();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (RegisteredOpen &open : table.opens)
    if (OpensFile(open, device, inode) && (open.request.share & FILE_SHARE_DELETE) == 0) return true;
  return false;
}

}  // namespace win::posix
