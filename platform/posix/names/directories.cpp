// The process's current drive and the current directory of every drive. Each directory is kept as the
// components of its name as it was given (normalised, not as spelt on disk), drive letter included, so
// that a drive keeps the spelling it was entered with, as the platform does, also where host links make
// two names meet; the process's real working directory is that of the current drive.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layer.h"
#include "platform/posix/errors.h"
#include "names/lookup.h"
#include "names/parse.h"
#include "names/names.h"

namespace win::posix {
namespace {

struct DirectoryState {
  std::string prefix;  // the prefix folder the table below belongs to
  bool known = false;  // the working directory below was set or seen by the layer
  dev_t dev = 0;
  ino_t ino = 0;
  int drive = kDriveC;  // the current drive, 1 to kDriveCount; 0 when the current directory is on a share
  ParsedName share;     // the current directory when drive is 0
  std::array<std::optional<std::vector<std::string>>, kDriveCount> dirs;  // per drive; unset: its root
  std::array<char, kDriveCount> letters{};  // per drive, its letter as last given; 0: upper case
};

// The table, under stateMutex.
std::mutex stateMutex;
DirectoryState state;

ParsedName DriveParsed(int drive) {
  ParsedName p;
  p.drive = static_cast<char>('A' + drive - 1);
  if (state.dirs[drive - 1]) p.components = *state.dirs[drive - 1];
  return p;
}

ParsedName CurrentParsed() {
  return state.drive ? DriveParsed(state.drive) : state.share;
}

void RememberWorkingDirectory() {
  struct stat st;
  state.known = stat(".", &st) == 0;
  state.dev = st.st_dev;
  state.ino = st.st_ino;
}

// Makes `p` current; `letter`, when not 0, is its drive letter as given.
void MakeCurrent(const ParsedName &p, char letter = 0) {
  if (p.drive) {
    state.drive = p.drive - 'A' + 1;
    state.dirs[state.drive - 1] = p.components;
    if (letter) state.letters[state.drive - 1] = letter;
  } else {
    state.drive = 0;
    state.share = p;
  }
}

// Brings the table up to date: a new prefix starts it afresh, and a working directory that the layer
// did not set becomes the current directory of the drive that contains it.
void Sync() {
  const std::string prefix = PrefixFolder();
  if (prefix != state.prefix) {
    state = DirectoryState{};
    state.prefix = prefix;
  }
  struct stat st;
  if (state.known && stat(".", &st) == 0 && st.st_dev == state.dev && st.st_ino == state.ino) return;
  char cwd[PATH_MAX];
  std::string name;
  ParsedName p;
  if (getcwd(cwd, sizeof cwd) && HostToWindowsName(cwd, &name) && ParseFullName(name, &p) == ERROR_SUCCESS)
    MakeCurrent(p, p.drive);
  RememberWorkingDirectory();
}

// The name the platform reports for a current directory (stateMutex held): its drive letter as given,
// and a share's root without a final separator (\\server\share), a drive's root with one (D:\).
std::string Reported(const ParsedName &p) {
  std::string name = FullName(p);
  if (p.drive && state.letters[p.drive - 'A']) name[0] = state.letters[p.drive - 'A'];
  if (!p.drive && p.components.empty()) name.pop_back();
  return name;
}

// The current directory a relative name goes on from (stateMutex held).
ParsedName CurrentDirectoryLocked(int drive) {
  Sync();
  return drive ? DriveParsed(drive) : CurrentParsed();
}

}  // namespace

DWORD ParseWithCurrentDirectories(const char *name, ParsedName *parsed) {
  std::lock_guard<std::mutex> lock(stateMutex);
  return ParseName(name, CurrentDirectoryLocked, parsed);
}

std::string CurrentDirectory() {
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  return Reported(CurrentParsed());
}

int CurrentDrive() {
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  return state.drive;
}

DWORD DriveDirectory(int drive, std::string *directory) {
  if (drive == 0) {
    *directory = CurrentDirectory();
    return ERROR_SUCCESS;
  }
  if (drive < 1 || drive > kDriveCount) return ERROR_INVALID_DRIVE;
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  ParsedName p = DriveParsed(drive);
  std::string root;
  if (VolumeRoot(&p, &root) != ERROR_SUCCESS) return ERROR_INVALID_DRIVE;
  *directory = Reported(p);
  return ERROR_SUCCESS;
}

DWORD SelectDrive(int drive) {
  if (drive < 1 || drive > kDriveCount) return ERROR_INVALID_DRIVE;
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  const ParsedName given = DriveParsed(drive);
  ParsedName p = given;
  ResolvedName r;
  if (LookUp(&p, &r) != ERROR_SUCCESS || !r.exists || chdir(r.host.c_str()) != 0) return ERROR_INVALID_DRIVE;
  MakeCurrent(given);
  RememberWorkingDirectory();
  return ERROR_SUCCESS;
}

DWORD ChangeDirectory(const char *name) {
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  ParsedName p;
  ResolvedName r;
  if (DWORD code = ParseName(name, CurrentDirectoryLocked, &p); code != ERROR_SUCCESS) return code;
  const ParsedName given = p;  // the spelling kept: the lookup takes each found component's on disk
  if (DWORD code = LookUp(&p, &r); code != ERROR_SUCCESS) return code;
  if (!r.exists) return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
  if (chdir(r.host.c_str()) != 0) return ErrorFromErrno(errno);
  MakeCurrent(given, DriveLetterAsWritten(name));
  RememberWorkingDirectory();
  return ERROR_SUCCESS;
}

}  // namespace win::posix
