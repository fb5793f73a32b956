// Named mutexes across the processes of one emulated installation, for Linux with glibc: a mutex is a
// lock file in the prefix folder's locks/, which only its owner may enter, held with the layer's one lock
// between writers (files/range_lock.h: LockFile, a byte-range lock of its open file description), so that
// the kernel frees it the moment its owner's process ends, however it ends. The lock file is made when the
// mutex is taken and removed as it is freed, so that none stays behind once nobody holds it; a taker that
// locked a file removed meanwhile takes the name's new file instead. Inside a process one thread at a time
// takes the lock file for all handles of the mutex, and the owning thread may take the mutex again, as on
// the platform. Where the lock folder lies on a read-only mount, no process can change anything there and
// a mutex is the process's own.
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

#include "core/layer.h"
#include "core/handle_table.h"
#include "files/range_lock.h"
#include "names/names.h"
#include "platform/posix/sync.h"

namespace win {
namespace posix {
namespace {

// The longest name a lock file takes as it is; a longer one, or one a file name cannot hold, is named by
// its hash.
constexpr std::size_t kPlainLockName = 200;
struct Mutex {
  std::mutex state;
  std::condition_variable freed;
  std::thread::id owner;  // the owning thread; none while free
  unsigned count = 0;     // how often the owner took it
  bool taking = false;    // a thread of this process is taking the lock file
  std::string path;       // the lock file's path; empty for a mutex without a name or on a read-only mount
  int fd = -1;            // the lock file, while this process owns the mutex
  ~Mutex() { FreeLockFile(); }
  // Removes the lock file and frees its lock, removal first, while it is still held.
  void FreeLockFile() {
    if (fd < 0) return;
    unlink(path.c_str());
    close(fd);
    fd = -1;
  }
};

using MutexPointer = std::shared_ptr<Mutex>;

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<Mutex>> named;  // by lock file path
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

// The lock file's name for a mutex name: the name itself when a file name can hold it, else the
// FNV-1a hash of its bytes ("~" and 16 hex digits, a form no plain name takes).
std::string LockFileName(std::string_view name) {
  const bool plain = name.size() <= kPlainLockName && name[0] != '.' && name[0] != '~' &&
                     name.find('/') == std::string_view::npos;
  if (plain) return std::string(name);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  char text[18];
  std::snprintf(text, sizeof text, "~%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Makes and locks the mutex's lock file by `deadline` (none: as long as it takes). False, errno EAGAIN,
// on time out. A file its last holder removed while this one waited for it is no longer the name's: the
// name's file is taken anew.
bool TakeLockFile(Mutex &m, const std::chrono::steady_clock::time_point *deadline) {
  for (;;) {
    const int fd = open(m.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (!LockFile(fd, deadline)) {
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (StillNamed(fd, m.path.c_str())) {
      m.fd = fd;
      return true;
    }
    close(fd);
  }
}

// The mutex of that name, opened or created (registry held).
DWORD OpenNamed(const char *name, MutexPointer *mutex) {
  // The lock folder is this user's own, as the prefix is: nobody else can plant a lock file there.
  std::string folder;
  if (DWORD refusal = UsablePrefixFolder(&folder)) return refusal;
  folder += "/locks";
  const bool readOnly = mkdir(folder.c_str(), 0700) != 0 && errno == EROFS;
  if (!IsOwnFolder(folder) && !(readOnly && access(folder.c_str(), F_OK) != 0)) return ERROR_ACCESS_DENIED;
  // The registry knows a mutex by its lock file's path, also where none is made.
  const std::string key = folder + "/" + LockFileName(name);
  // A mount that takes no change takes no lock file either.
  const bool noLockFile = readOnly || (access(folder.c_str(), W_OK) != 0 && errno == EROFS);
  Registry &registry = Named();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::weak_ptr<Mutex> &known = registry.named[key];
  if (MutexPointer existing = known.lock()) {
    *mutex = existing;
    return ERROR_SUCCESS;
  }
  auto made = std::make_shared<Mutex>();
  if (!noLockFile) made->path = key;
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
  const bool taken = m.path.empty() || TakeLockFile(m, forever ? nullptr : &limit);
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
  // The last handle of a mutex still owned takes its lock file with it, which frees it.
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
    mutex->FreeLockFile();
    mutex->owner = std::thread::id();
    mutex->freed.notify_all();
  }
  return true;
}

}  // namespace win
