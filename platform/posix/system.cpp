// System information: GetModuleFileNameA, GetSystemDirectoryA, lstrcmpiA.
#include "platform/posix/system.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/names.h"

namespace win {
namespace {

// The platform's code for a module handle it does not know.
constexpr DWORD kModuleNotFound = 126;
// Where the emulated installation keeps its system files (drive_c/WINDOWS/system32 in the prefix).
constexpr const char *kSystemDirectory = "C:\\WINDOWS\\system32";

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsWordSortMark(char c) {
  return c == '-' || c == '\'';
}

// Compares the folded bytes of a and b, skipping hyphens and apostrophes when `skipMarks` is set.
int CompareFolded(const char *a, const char *b, bool skipMarks) {
  for (;;) {
    if (skipMarks) {
      while (IsWordSortMark(*a)) ++a;
      while (IsWordSortMark(*b)) ++b;
    }
    const unsigned char ca = static_cast<unsigned char>(Fold(*a));
    const unsigned char cb = static_cast<unsigned char>(Fold(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    ++a;
    ++b;
  }
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  if (hModule) {
    SetLastError(kModuleNotFound);
    return 0;
  }
  char host[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
  if (n <= 0) {
    posix::SetLastErrorFromErrno(n < 0 ? errno : ENOENT);
    return 0;
  }
  host[n] = '\0';
  std::string name;
  if (!posix::HostToWindowsName(host, &name)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (nSize == 0 || !lpFilename) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() + 1 > nSize) {
    std::memcpy(lpFilename, name.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  posix::PrefixFolder();  // the directory exists once it is reported
  const std::size_t needed = std::strlen(kSystemDirectory) + 1;
  if (!lpBuffer || uSize < needed) return static_cast<UINT>(needed);
  std::memcpy(lpBuffer, kSystemDirectory, needed);
  return static_cast<UINT>(needed - 1);
}

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  if (const int primary = CompareFolded(lpString1, lpString2, true); primary != 0) return primary;
  return CompareFolded(lpString1, lpString2, false);
}

}  // namespace win
