// Named mutexes across the processes of one emulated installation, for Linux with glibc: a mutex is a
// one-byte lock, taken with the layer's one lock between writers (files/range_lock.h: LockByte, a
// byte-range lock of its open file description), in the prefix's lock file, locks/~mutexes, which only its
// owner may enter; so the kernel frees it the moment its owner's process ends, however it ends, in any PID
// namespace. Each name has a byte of its own there, found from the name's bytes. The lock file is made once,
// 0600, and never removed, so no more than one ever lies in the folder, and a taker never meets a file its
// holder removed: it opens the file and locks its byte, and a release closes it. Inside a process one
// thread at a time takes the byte for all handles of the mutex, and the owning thread may take the mutex
// again, as on the platform. Where the lock folder lies on a read-only mount, no process can change
// anything there and a mutex is the process's own.
#include "system/mutexes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/layer.h"
#include "core/handle_table.h"
#include "files/range_lock.h"
#include "names/names.h"
#include "platform/posix/sync.h"

namespace win {
namespace posix {
namespace {

// The prefix's one lock file, in its lock folder: a name no lock file of a single mutex ever took there
// ("~" was followed by 16 hex digits in those).
constexpr const char kLockFolder[] = "/locks";
constexpr const char kLockFile[] = "/~mutexes";

struct Mutex {
  std::mutex state;
  std::condition_variable freed;
  std::thread::id owner;  // the owning thread; none while free
  unsigned count = 0;     // how often the owner took it
  bool taking = false;    // a thread of this process is taking the byte
  std::string path;       // the lock file's path; empty for a mutex without a name or on a read-only mount
  off_t byte = 0;         // the name's byte in it
  int fd = -1;            // the lock file, while this process owns the mutex
  ~Mutex() { FreeByte(); }
  // Closing the lock file frees its byte.
  void FreeByte() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
  }
};

using MutexPointer = std::shared_ptr<Mutex>;

// What the lock folder of a prefix allows, found once per prefix and process, as the prefix's other
// folders are checked (names/prefix.cpp): a folder in the user's own prefix stays the user's.
struct LockHome {
  std::string prefix;             // the prefix it was found for; empty while none was
  DWORD refusal = ERROR_SUCCESS;  // why its mutexes may not be taken, or 0
  std::string file;               // the lock file's path; empty where the folder lies on a read-only mount
};

struct Registry {
  std::mutex mutex;
  LockHome home;
  // By lock file and byte: two names that meet on a byte are one mutex in the process as between processes.
  std::map<std::pair<std::string, off_t>, std::weak_ptr<Mutex>> named;
};

Registry &Named() {
  static Registry *registry = new Registry;  // never destroyed: handles may be closed by exit handlers
  return *registry;
}

HandleTable<MutexPointer> &Handles() {
  // Mutex handles have values of their own, which no file, search or printer handle takes.
  static HandleTable<MutexPointer> *table = new HandleTable<MutexPointer>(0x50000000);
  return *table;
}

// The byte of a name in the lock file: the FNV-1a hash of its bytes, from byte 1 (byte 0 is LockFile's)
// to the last below the share records. Two names meet on one byte with a chance of about one in 2^63 per
// pair (n names in use: n^2 in 2^64); they then wait for each other like one mutex, and as the registry
// keeps them one in the process too, a thread that holds one and takes the other takes it again instead
// of waiting for itself. That costs waits and no exclusion, so the registry keeps no names to tell them
// apart.
off_t NameByte(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  return 1 + static_cast<off_t>(hash % static_cast<std::uint64_t>(kShareRecordsStart - 1));
}

// Makes the lock folder `folder` when missing (0700) and tells whether this user's mutexes may use it:
// 0 and *lockFile when its lock file is to be used, 0 and an empty *lockFile on a read-only mount, where a
// mutex is the process's own, ERROR_ACCESS_DENIED when the folder is someone else's or open to others.
DWORD CheckLockFolder(const std::string &folder, std::string *lockFile) {
  const bool readOnly = mkdir(folder.c_str(), 0700) != 0 && errno == EROFS;
  if (!IsOwnFolder(folder) && !(readOnly && access(folder.c_str(), F_OK) != 0)) return ERROR_ACCESS_DENIED;
  // A mount that takes no change takes no lock file either.
  const bool noLockFile = readOnly || (access(folder.c_str(), W_OK) != 0 && errno == EROFS);
  lockFile->assign(noLockFile ? std::string() : folder + kLockFile);
  return ERROR_SUCCESS;
}

// Opens the lock file at `path` for its locks, making it when it is missing: 0600 whatever the umask, so
// that its owner may always open it again, and never through a link. Where the lock folder itself went
// missing, it is made and checked again first. -1, errno set, when it cannot be opened.
int OpenLockFile(const std::string &path) {
  constexpr int kOpen = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  bool folderMade = false;
  for (;;) {
    int fd = open(path.c_str(), kOpen);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), kOpen | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      fchmod(fd, 0600);
      return fd;
    }
    if (errno == EEXIST) continue;  // made by another taker meanwhile
    if (errno != ENOENT || folderMade) return -1;
    folderMade = true;
    const std::string folder = path.substr(0, path.size() - std::strlen(kLockFile));
    std::string again;
    if (CheckLockFolder(folder, &again) != ERROR_SUCCESS || again != path) {
      errno = EACCES;
      return -1;
    }
  }
}

// Opens the lock file and locks the mutex's byte by `deadline` (none: as long as it takes). False, errno
// EAGAIN, on time out.
bool TakeByte(Mutex &m, const std::chrono::steady_clock::time_point *deadline) {
  const int fd = OpenLockFile(m.path);
  if (fd < 0) return false;
  if (!LockByte(fd, m.byte, deadline)) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  m.fd = fd;
  return true;
}

// The mutex of that name, opened or created.
DWORD OpenNamed(const char *name, MutexPointer *mutex) {
  // The lock folder is this user's own, as the prefix is: nobody else can plant a lock file there.
  std::string prefix;
  if (DWORD refusal = UsablePrefixFolder(&prefix)) return refusal;
  Registry &registry = Named();
  std::lock_guard<std::mutex> lock(registry.mutex);
  LockHome &home = registry.home;
  if (home.prefix != prefix) {
    home.refusal = CheckLockFolder(prefix + kLockFolder, &home.file);
    home.prefix = std::move(prefix);
  }
  if (home.refusal) return home.refusal;
  // The registry knows a mutex by its byte in the lock file that would hold it, also where none is made.
  const off_t byte = NameByte(name);
  std::weak_ptr<Mutex> &known = registry.named[{home.prefix, byte}];
  if (MutexPointer existing = known.lock()) {
    *mutex = existing;
    return ERROR_SUCCESS;
  }
  auto made = std::make_shared<Mutex>();
  made->path = home.file;
  made->byte = byte;
  known = made;
  *mutex = std::move(made);
  return ERROR_SUCCESS;
}

// WaitForSingleObject for one mutex.
DWORD Acquire(Mutex &m, DWORD milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto limit = start + std::chrono::milliseconds(milliseconds);
  const bool forever = milliseconds == INFINITE;
  std::unique_lock<std::mutex> lock(m.state);
  if (m.owner == std::this_thread::get_id()) {
    ++m.count;
    return WAIT_OBJECT_0;
  }
  // First the other threads of this process, then the other processes.
  while (m.count > 0 || m.taking) {
    if (forever)
      m.freed.wait(lock);
    else if (m.freed.wait_until(lock, limit) == std::cv_status::timeout && (m.count > 0 || m.taking))
      return WAIT_TIMEOUT;
  }
  m.taking = true;
  lock.unlock();
  const bool taken = m.path.empty() || TakeByte(m, forever ? nullptr : &limit);
  const int error = errno;
  lock.lock();
  m.taking = false;
  if (!taken) {
    m.freed.notify_all();
    return error == EAGAIN ? WAIT_TIMEOUT : FailWith(ErrorFromErrno(error), WAIT_FAILED);
  }
  m.owner = std::this_thread::get_id();
  m.count = 1;
  return WAIT_OBJECT_0;
}

MutexPointer FindMutex(HANDLE handle) {
  MutexPointer mutex;
  Handles().Find(reinterpret_cast<std::uintptr_t>(handle), &mutex);
  return mutex;
}

}  // namespace

bool CloseMutexHandle(HANDLE handle) {
  MutexPointer mutex;
  if (!Handles().Take(reinterpret_cast<std::uintptr_t>(handle), &mutex)) return false;
  // The last handle of a mutex still owned closes its lock file, which frees its byte.
  std::lock_guard<std::mutex> lock(Named().mutex);
  mutex.reset();
  return true;
}

}  // namespace posix

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  using namespace posix;
  MutexPointer mutex;
  if (lpName && *lpName) {
    if (std::strlen(lpName) >= MAX_PATH) return FailWith(ERROR_FILENAME_EXCED_RANGE, HANDLE{});
    if (DWORD error = OpenNamed(lpName, &mutex)) return FailWith(error, HANDLE{});
  } else {
    mutex = std::make_shared<Mutex>();
  }
  if (bInitialOwner && Acquire(*mutex, INFINITE) != WAIT_OBJECT_0) return HANDLE{};
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(Handles().Add(std::move(mutex)));
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  const posix::MutexPointer mutex = posix::FindMutex(hHandle);
  if (!mutex) return posix::FailWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
  return posix::Acquire(*mutex, dwMilliseconds);
}

BOOL ReleaseMutex(HANDLE hMutex) {
  const posix::MutexPointer mutex = posix::FindMutex(hMutex);
  if (!mutex) return posix::Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> lock(mutex->state);
  if (mutex->owner != std::this_thread::get_id()) return posix::Fail(ERROR_NOT_OWNER);
  if (--mutex->count == 0) {
    mutex->FreeByte();
    mutex->owner = std::thread::id();
    mutex->freed.notify_all();
  }
  return true;
}

}  // namespace win
