// Helpers shared by the files of the POSIX layer; never seen by library code.
#ifndef PLATFORM_POSIX_LAYER_H
#define PLATFORM_POSIX_LAYER_H

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/posix/errors.h"

namespace win::posix {

// The one conversion of a host errno value into the platform's last-error code.
DWORD ErrorFromErrno(int error);

// The one conversion of a last-error code into the runtime's errno value, as the platform's runtime
// reports a failed call: a missing file or folder and a name that is not valid or too long are ENOENT,
// a refusal (access or sharing) EACCES.
int ErrnoFromError(DWORD code);
// The runtime's errno value for a failed host call's errno: the two mappings one after the other.
inline int ErrnoFromErrno(int error) {
  return ErrnoFromError(ErrorFromErrno(error));
}

// The last-error code for a failed open of hostPath (core/last_error.cpp): ENOENT becomes ERROR_FILE_NOT_FOUND when the
// folder exists and ERROR_PATH_NOT_FOUND when it does not; other values go through ErrorFromErrno.
DWORD OpenErrorFromErrno(int error, const std::string &hostPath);

// The last-error code for a folder that cannot be opened as one: a refusal is ERROR_ACCESS_DENIED, any
// other failure leaves the path not found.
DWORD FolderErrorFromErrno(int error);

// Sets the last-error code from `error` (an errno value). Call it right after the failing host call,
// before anything else can change errno.
void SetLastErrorFromErrno(int error);

// The one way a service of the layer fails: the last-error code is set to `code` and `result`, the
// service's failure value (FALSE, INVALID_HANDLE_VALUE, INVALID_FILE_SIZE, ...), is returned.
template <typename Result>
Result FailWith(DWORD code, Result result) {
  SetLastError(code);
  return result;
}
inline bool Fail(DWORD code) {
  return FailWith(code, false);
}
// The same for the runtime's functions, which report through errno: errno is set to `error` and
// `result` (-1 unless the function says otherwise) is returned.
template <typename Result = int>
Result FailErrno(int error, Result result = -1) {
  errno = error;
  return result;
}
// The runtime's functions that fail over a service of the layer report both ways: the last-error code
// is set to `code`, errno to `error`, and `result` is returned.
template <typename Result = int>
Result FailWithErrno(DWORD code, int error, Result result = -1) {
  SetLastError(code);
  return FailErrno(error, result);
}

// ---- attributes and open errors of files (files/host_open.cpp) ----

// The platform's attributes of an entry named `name` (its last component), from its mode (stat, following
// links) and whether the name itself is a symbolic link: a directory has FILE_ATTRIBUTE_DIRECTORY, a file
// its owner may not write is read-only, a name that begins with a dot (other than "." and "..") is hidden,
// a link is a reparse point, and a file with none of these has FILE_ATTRIBUTE_ARCHIVE.
DWORD AttributesOf(const char *name, unsigned mode, bool isLink);

// True when a file's status makes it read-only for the platform: its owner may not write it.
bool IsReadOnlyMode(unsigned mode);


}  // namespace win::posix

#endif  // PLATFORM_POSIX_LAYER_H
