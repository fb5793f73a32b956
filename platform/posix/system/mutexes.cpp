// Named mutexes across the processes of one emulated installation, for Linux with glibc: a mutex is a
// lock file in the prefix folder's locks/, held with a byte-range lock of its open file description
// (files/range_lock.h), so that the kernel frees it the moment its owner's process ends, however it
// ends. Inside a process one thread at a time takes the lock file for all handles of the mutex, and the
// owning thread may take the mutex again, as on the platform.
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
// How often a wait with a limit tries the lock file again.
constexpr auto kRetryInterval = std::chrono::milliseconds(2);

struct Mutex {
  std::mutex state;
  std::condition_variable freed;
  std::thread::id owner;  // the owning thread; none while free
  unsigned count = 0;     // how often the owner took it
  bool taking = false;    // a thread of this process is taking the lock file
  int fd = -1;            // the lock file; -1 for a mutex without a name
  ~Mutex() {
    if (fd >= 0) close(fd);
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

// Takes (or, with `lock` false, frees) the lock file's lock; `wait` blocks until it is free.
bool SetLock(int fd, bool lock, bool wait) {
  if (lock) return TakeExclusiveRange(fd, 0, 1, wait);
  FreeRange(fd, 0, 1);
  return true;
}

// Takes the lock file by `deadline` (none: wait as long as it takes). False, errno EAGAIN, on time out.
bool TakeLockFile(int fd, const std::chrono::steady_clock::time_point *deadline) {
  if (!deadline) return SetLock(fd, true, true);
  for (;;) {
    if (SetLock(fd, true, false)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    if (std::chrono::steady_clock::now() >= *deadline) {
      errno = EAGAIN;
      return false;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
}

// The mutex of that name, opened or created (registry held).
DWORD OpenNamed(const char *name, MutexPointer *mutex) {
  // The lock folder is this user's own, as the prefix is: nobody else can plant a lock file there.
  std::string folder;
  if (DWORD refusal = UsablePrefixFolder(&folder)) return refusal;
  folder += "/locks";
  mkdir(folder.c_str(), 0700);
  if (!IsOwnFolder(folder)) return ERROR_ACCESS_DENIED;
  const std::string path = folder + "/" + LockFileName(name);
  Registry &registry = Named();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (MutexPointer existing = registry.named[path].lock()) {
    *mutex = existing;
    return ERROR_SUCCESS;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return ErrorFromErrno(errno);
  auto made = std::make_shared<Mutex>();
  made->fd = fd;
  registry.named[path] = made;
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
  const bool taken = m.fd < 0 || TakeLockFile(m.fd, forever ? nullptr : &limit);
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
    if (mutex->fd >= 0) posix::SetLock(mutex->fd, false, false);
    mutex->owner = std::thread::id();
    mutex->freed.notify_all();
  }
  return true;
}

}  // namespace win
