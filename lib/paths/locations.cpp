// The program's and the system's locations, the current directory and the path tests: GetWinSysPath,
// GetWinPath, GetAppPath, GetModuleName, GetCurrentPath, SetPath, CheckFileExist, IsWinPath, IsSysPath,
// IsAppPath. Nothing is cached: every call asks the platform afresh.
#include <cstring>

#include "common/bounded.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

constexpr int kYes = 0;
constexpr int kNo = -1;
constexpr int kExists = 0;
constexpr int kMissing = 255;
// The current-directory query takes at most this many bytes, NUL included.
constexpr int kCurrentPathQuerySize = 254;

// Whether the directory part of `path` (ClearFileName of it) holds `text`, byte by byte. A path without
// a backslash lies in no directory; one that does not fit a path buffer is no path.
int DirectoryPartContains(const char *path, const char *text) {
  char directory[tav::kPathSize];
  if (!path || !tav::BoundedCopy(directory, path) || !std::strchr(directory, '\\')) return kNo;
  ClearFileName(directory);
  return std::strstr(directory, text) ? kYes : kNo;
}

// The running program's full path. A path the platform had to cut to fit the buffer names another file,
// so it counts as not obtained, like a failure.
bool ProgramPath(char (&path)[tav::kPathSize]) {
  const win::DWORD length = win::GetModuleFileNameA(nullptr, path, tav::kPathSize);
  return length > 0 && length < tav::kPathSize;
}

}  // namespace

extern "C" uint32_t GetWinSysPath(char *buffer) {
  if (!buffer) return 0;
  return win::GetSystemDirectoryA(buffer, tav::kPathSize);
}

extern "C" uint32_t GetWinPath(char *buffer) {
  if (!buffer) return 0;
  const win::UINT result = win::GetSystemDirectoryA(buffer, tav::kPathSize);
  // On failure the buffer holds nothing to cut.
  if (result == 0 || result >= tav::kPathSize) return result;
  // Clear from the end toward position 1 up to and including the last backslash; with none there,
  // position 0 goes as well.
  std::size_t i = tav::BoundedLength(buffer, tav::kPathSize);
  while (i-- > 1) {
    const char c = buffer[i];
    buffer[i] = '\0';
    if (c == '\\') return result;
  }
  buffer[0] = '\0';
  return result;
}

extern "C" int GetAppPath(char *buffer) {
  char path[tav::kPathSize];
  if (!buffer || !ProgramPath(path)) return -1;
  tav::BoundedCopy(buffer, tav::kPathSize, path);
  ClearFileName(buffer);
  return 0;
}

extern "C" bool GetModuleName(char *buffer) {
  char path[tav::kPathSize];
  if (!buffer || !ProgramPath(path)) return false;
  CutFileName(path, buffer);
  return true;
}

extern "C" void GetCurrentPath(char *buffer) {
  if (!buffer) return;
  if (!win::_getcwd(buffer, kCurrentPathQuerySize)) buffer[0] = '\0';
}

extern "C" void SetPath(const char *path) {
  if (!path) return;
  // Only an upper-case letter selects a drive: A is drive 1, Z drive 26.
  if (path[0] >= 'A' && path[0] <= 'Z') win::_chdrive(path[0] - 'A' + 1);
  win::_chdir(path);
}

extern "C" int CheckFileExist(const char *path) {
  return path && win::_access(path, 0) == 0 ? kExists : kMissing;
}

extern "C" int IsWinPath(const char *path) {
  char windows[tav::kPathSize];
  if (GetWinPath(windows) == 0) return kNo;
  return DirectoryPartContains(path, windows);
}

extern "C" int IsSysPath(const char *path) {
  char system[tav::kPathSize];
  if (GetWinPath(system) == 0 || !tav::BoundedAppend(system, "\\system")) return kNo;
  return DirectoryPartContains(path, system);
}

extern "C" int IsAppPath(const char *path) {
  char program[tav::kPathSize];
  // An unknown program directory equals no directory.
  if (!path || GetAppPath(program) != 0) return kNo;
  return win::lstrcmpiA(path, program) == 0 ? kYes : kNo;
}
