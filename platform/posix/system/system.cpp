// System information: GetModuleFileNameA, GetSystemDirectoryA, lstrcmpiA, LCMapStringA.
//
// Written for Linux with glibc: the running executable is found through /proc/self/exe.
#include "platform/posix/system.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "core/layer.h"
#include "text/case_fold.h"
#include "platform/posix/errors.h"
#include "names/names.h"

namespace win {
namespace {

// The platform's code for a module handle it does not know.
constexpr DWORD kModuleNotFound = 126;
// Where the emulated installation keeps its system files (drive_c/WINDOWS/system32 in the prefix).
constexpr const char *kSystemDirectory = "C:\\WINDOWS\\system32";

bool IsWordSortMark(char c) {
  return c == '-' || c == '\'';
}

// The string as word sort weighs it first: without its hyphens and apostrophes.
std::string WithoutWordSortMarks(std::string_view s) {
  std::string kept;
  kept.reserve(s.size());
  for (const char c : s)
    if (!IsWordSortMark(c)) kept += c;
  return kept;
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
  const int primary =
      posix::CompareIgnoringCase(WithoutWordSortMarks(lpString1), WithoutWordSortMarks(lpString2));
  return primary != 0 ? primary : posix::CompareIgnoringCase(lpString1, lpString2);
}

int LCMapStringA(LCID, DWORD dwMapFlags, LPCSTR lpSrcStr, int cchSrc, LPSTR lpDestStr, int cchDest) {
  if (dwMapFlags != LCMAP_LOWERCASE) return posix::FailWith(ERROR_INVALID_FLAGS, 0);
  if (!lpSrcStr || cchSrc == 0 || cchSrc < -1 || cchDest < 0 || (cchDest > 0 && !lpDestStr))
    return posix::FailWith(ERROR_INVALID_PARAMETER, 0);
  const std::size_t length = cchSrc == -1 ? std::strlen(lpSrcStr) + 1 : static_cast<std::size_t>(cchSrc);
  const std::string folded = posix::FoldedCopy(std::string_view(lpSrcStr, length));
  if (cchDest == 0) return static_cast<int>(folded.size());
  if (folded.size() > static_cast<std::size_t>(cchDest)) return posix::FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
  std::memcpy(lpDestStr, folded.data(), folded.size());
  return static_cast<int>(folded.size());
}

}  // namespace win
