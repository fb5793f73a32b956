// File handles over host descriptors: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize and
// CloseHandle. Every open goes through the layer's one open (files/host_open.h), every transfer through its
// one I/O loop (files/io.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/handle_table.h"
#include "files/host_open.h"
#include "files/io.h"
#include "core/layer.h"
#include "system/mutexes.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "files/share_table.h"

namespace win {
namespace {

// What a handle stands for. FindFile hands out a copy, so calls use it after the table's lock is
// released; the file position is not kept here but in the host descriptor, which SetFilePointer
// moves with lseek.
struct FileObject {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  // The share table's registration of this open, given back in CloseHandle. It is 0 for the null
  // device, which is not registered there.
  std::uint64_t ticket = 0;
};

// The open handles. The table shares the share table's lock: a read open is registered there and gets
// its handle, and a handle is removed and its open ended, under one lock. Handle values are multiples
// of 4 from 0x1000 on: never null, never INVALID_HANDLE_VALUE.
posix::HandleTable<FileObject> &Handles() {
  // Allocated once and never deleted, so the table stays usable while static objects are destroyed
  // at exit.
  static auto *table = new posix::HandleTable<FileObject>(0x1000, &posix::ShareMutex());
  return *table;
}

std::uintptr_t KeyOf(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

bool FindFile(HANDLE handle, FileObject *file) {
  return Handles().Find(KeyOf(handle), file);
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  // The five dispositions are consecutive values, CREATE_NEW (1) to TRUNCATE_EXISTING (5), so two
  // comparisons reject every other value.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING)
    return posix::FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  posix::HostOpenRequest request;
  // GENERIC_ALL counts as reading and writing here, but not as delete access, which needs the
  // DELETE bit itself.
  request.reads = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
  request.writes = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  request.deletes = (dwDesiredAccess & DELETE) != 0;
  request.share = dwShareMode;
  request.disposition = dwCreationDisposition;
  request.readOnly = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  request.refuseHidden =
      dwCreationDisposition == CREATE_ALWAYS && (dwFlagsAndAttributes & FILE_ATTRIBUTE_HIDDEN) == 0;
  request.followsLink = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
  request.exactCase = (dwFlagsAndAttributes & FILE_FLAG_POSIX_SEMANTICS) != 0;
  // On success the open returns with the share mutex still locked in opened.lock. AddLocked below
  // relies on that, and the lock is released when `opened` goes out of scope.
  request.holdLock = true;
  // Checked before the open, because OpenHostFile would empty the file even for a request without
  // write access.
  if (dwCreationDisposition == TRUNCATE_EXISTING && !request.writes)
    return posix::FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

  posix::HostOpened opened;
  if (!posix::OpenHostFile(lpFileName, request, &opened))
    return posix::FailWith(opened.code, INVALID_HANDLE_VALUE);
  // These two dispositions succeed either way, so the last error tells the caller whether the file
  // was already there. Other successful opens leave it alone here.
  if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
    SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  const std::uintptr_t key =
      Handles().AddLocked(FileObject{opened.fd, request.reads, request.writes, opened.ticket});
  return reinterpret_cast<HANDLE>(key);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  // Cleared before any check, so a call refused early reports 0 bytes.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped) return posix::Fail(ERROR_INVALID_PARAMETER);
  FileObject file;
  if (!FindFile(hFile, &file)) return posix::Fail(ERROR_INVALID_HANDLE);
  if (!file.canRead) return posix::Fail(ERROR_ACCESS_DENIED);
  std::size_t done = 0;
  const bool ok = posix::ReadAll(file.fd, static_cast<char *>(lpBuffer), nNumberOfBytesToRead, &done);
  // Saved before later calls can change errno. The count is stored even on failure, so bytes moved
  // before the error are still reported.
  const int error = errno;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(done);
  return ok ? true : posix::Fail(posix::ErrorFromErrno(error));
}

BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped) return posix::Fail(ERROR_INVALID_PARAMETER);
  FileObject file;
  if (!FindFile(hFile, &file)) return posix::Fail(ERROR_INVALID_HANDLE);
  if (!file.canWrite) return posix::Fail(ERROR_ACCESS_DENIED);
  std::size_t done = 0;
  const bool ok = posix::WriteAll(file.fd, static_cast<const char *>(lpBuffer), nNumberOfBytesToWrite, &done);
  const int error = errno;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
  return ok ? true : posix::Fail(posix::ErrorFromErrno(error));
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  FileObject file;
  if (!FindFile(hFile, &file)) return posix::FailWith(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  // Without a high half the distance is a signed 32-bit value and may be negative.
  std::int64_t distance = lDistanceToMove;
  // Both halves go through DWORD so that a low half with its top bit set does not sign-extend over
  // the high one: high 1 and low -1 give 0x1FFFFFFFF, while high -1 and low -16 give -16.
  if (lpDistanceToMoveHigh)
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
        static_cast<DWORD>(lDistanceToMove));
  std::int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    base = lseek(file.fd, 0, SEEK_CUR);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    base = fstat(file.fd, &st) == 0 ? st.st_size : -1;
  } else if (dwMoveMethod != FILE_BEGIN) {
    return posix::FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  // Reached with -1 when lseek or fstat failed, as lseek does on a pipe; errno is still that
  // call's.
  if (base < 0) return posix::FailWith(posix::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  std::int64_t position = 0;
  if (__builtin_add_overflow(base, distance, &position))
    return posix::FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  // With a 100-byte file, FILE_END and -101 give -1. This and the other range checks come before
  // the lseek that moves, so a refused call leaves the position unchanged.
  if (position < 0) return posix::FailWith(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  // A caller that passed no high half could not be told such a position: 0xFFFFFFFF is accepted,
  // 0x100000000 refused.
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFFll)
    return posix::FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (lseek(file.fd, position, SEEK_SET) < 0)
    return posix::FailWith(posix::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (lpDistanceToMoveHigh)
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  DWORD low = static_cast<DWORD>(position);
  // A position such as 0xFFFFFFFF has the same low half as the failure value, so the last error is
  // cleared to let the caller tell them apart.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  FileObject file;
  if (!FindFile(hFile, &file)) return posix::FailWith(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  struct stat st;
  if (fstat(file.fd, &st) != 0) return posix::FailWith(posix::ErrorFromErrno(errno), INVALID_FILE_SIZE);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // A file of 5 GiB (0x140000000 bytes) gives high 1 and low 0x40000000.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL CloseHandle(HANDLE hObject) {
  FileObject file;
  {
    posix::HandleTable<FileObject> &table = Handles();
    // Taking the handle out under the lock lets just one of two racing closes succeed, so the
    // descriptor is closed once.
    std::lock_guard<std::mutex> lock(table.mutex());
    // A handle that is no file's may be a mutex's, which CloseHandle closes too.
    if (!table.TakeLocked(KeyOf(hObject), &file))
      return posix::CloseMutexHandle(hObject) ? true : posix::Fail(ERROR_INVALID_HANDLE);
    posix::ShareReleaseLocked(file.ticket);
  }
  // Outside the lock, so a slow close does not hold up other opens.
  close(file.fd);
  return true;
}

}  // namespace win
