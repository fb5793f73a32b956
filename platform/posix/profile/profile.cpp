// Profile (INI) files: GetPrivateProfileStringA, WritePrivateProfileStringA, WriteProfileStringA.
//
// Each call reads the whole file and works on its lines (profile/lines.h); a UTF-16 file is read as
// UTF-8 and written back in its own encoding (text/utf16.h). A write holds the lock of the file itself
// across its read, edit and replace.
#include "platform/posix/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/case_fold.h"
#include "files/host_open.h"
#include "files/io.h"
#include "files/range_lock.h"
#include "core/layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "names/names.h"
#include "platform/posix/system.h"
#include "profile/user_settings.h"
#include "files/replace.h"
#include "profile/lines.h"
#include "text/utf16.h"

namespace win {
namespace posix {
namespace {

using profile::IsCommentName;
using profile::Line;
using profile::LineCursor;
using profile::Trim;
using profile::TrimEnd;
using profile::Unquoted;

// Stores `text` in out[size], cut to size - 1 bytes, NUL-terminated. Returns the bytes stored.
DWORD CopyText(std::string_view text, char *out, DWORD size) {
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// Stores names each followed by a NUL, and one more NUL after the last, in out[size]. A list that does
// not fit is cut and ends in two NULs; the result is then size - 2.
DWORD CopyList(const std::vector<std::string_view> &names, char *out, DWORD size) {
  std::string all;
  for (std::string_view name : names) {
    all.append(name);
    all.push_back('\0');
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// The Windows directory, where a name without a drive or folder part is looked for: the system
// directory without its last component, as the library derives it too.
std::string WindowsDirectory() {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, sizeof system);
  if (length == 0 || length >= sizeof system) return std::string();
  std::string_view directory, last;
  SplitLastComponent(std::string_view(system, length), &directory, &last);
  if (directory.empty() || directory.back() != '\\') return std::string();
  directory.remove_suffix(1);
  return std::string(directory);
}

// The Windows name of a profile file: a name without a drive or folder part is the file of that name
// in the Windows directory.
DWORD ProfileName(const char *fileName, std::string *name) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  if (std::strpbrk(fileName, "\\/:")) {
    name->assign(fileName);
    return ERROR_SUCCESS;
  }
  const std::string windows = WindowsDirectory();
  if (windows.empty()) return ERROR_PATH_NOT_FOUND;
  *name = windows + "\\" + fileName;
  return ERROR_SUCCESS;
}

// Reads the whole profile file `name` into *text, opened through the layer's one open: a folder is
// refused, and so is a read-only file for a write (`held` given). A read shares everything, so that it
// never keeps a writer out; only an open that does not share reading refuses it. A read for a write
// takes reading, writing and deletion (the replace puts a new file in the old one's place) and shares
// reading alone: it is refused while another open, of this process or another, writes the file or does
// not share its deletion, and it is held in *held until the write has replaced the file, so that no such
// open is admitted meanwhile. *host, when given, receives the file's host path whenever the name was
// resolved, also when the file is missing. Returns 0 or the last-error code.
DWORD ReadProfile(const std::string &name, std::string *text, std::string *host = nullptr,
                  HostFileHold *held = nullptr) {
  HostOpenRequest request;
  request.reads = true;
  request.writes = request.deletes = held != nullptr;
  request.share = held ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  request.disposition = OPEN_EXISTING;
  HostFileHold reading;
  HostOpened &opened = held ? held->opened : reading.opened;
  if (!OpenHostFile(name.c_str(), request, &opened, host)) return opened.code;
  const bool ok = ReadToEnd(opened.fd, text, opened.size);
  return ok ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

bool HasLineBreak(const char *s) {
  return s && std::strpbrk(s, "\r\n");
}

// Tells the services that keep a copy of a user's setting (profile/user_settings.h) of a write that set a
// key, with the value as a read gives it back. Returns 0, or their code.
DWORD UserSettingWritten(const char *section, const char *key, const char *value) {
  if (!section || !key || !value) return ERROR_SUCCESS;
  return UserSettingHandled(Trim(section), Trim(key), Unquoted(Trim(value)));
}

}  // namespace
}  // namespace posix

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  using namespace posix;
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name, text, scratch;
  DWORD failure = ProfileName(lpFileName, &name);
  if (!failure) failure = ReadProfile(name, &text);
  if (failure) SetLastError(failure);
  const utf16::Encoding encoding = utf16::Decode(&text);
  LineCursor lines(failure ? std::string_view() : std::string_view(text));
  Line line;
  const std::string_view section = lpAppName ? Trim(lpAppName) : std::string_view();

  if (!lpAppName || !lpKeyName) {
    // The list of section names, or of the section's key names: each name once, in file order.
    std::vector<std::string_view> names;
    std::unordered_set<std::string> seen;
    // Outside the section asked for, only the lines that head sections matter.
    bool inSection = false;
    while (inSection ? lines.Next(&line) : lines.NextSection(&line)) {
      if (line.kind == Line::kSection) inSection = lpAppName && SameIgnoringCase(line.name, section);
      const bool listed = lpAppName ? line.kind == Line::kKey && inSection && !IsCommentName(line.name)
                                    : line.kind == Line::kSection;
      if (listed && seen.insert(FoldedCopy(line.name)).second) names.push_back(line.name);
    }
    if (!encoding.wide()) return CopyList(names, lpReturnedString, nSize);
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (std::string_view each : names) shown.emplace_back(utf16::ForCaller(each, encoding, &scratch));
    return CopyList(std::vector<std::string_view>(shown.begin(), shown.end()), lpReturnedString, nSize);
  }

  const std::string_view key = Trim(lpKeyName);
  bool inSection = false;
  while (inSection ? lines.Next(&line) : lines.NextSection(&line)) {
    if (line.kind == Line::kSection)
      inSection = SameIgnoringCase(line.name, section);
    else if (inSection && line.kind == Line::kKey && SameIgnoringCase(line.name, key))
      return CopyText(utf16::ForCaller(Unquoted(line.value), encoding, &scratch), lpReturnedString, nSize);
  }
  return CopyText(TrimEnd(lpDefault ? lpDefault : ""), lpReturnedString, nSize);
}

namespace posix {
namespace {

// The lock a write holds on its profile file across its read, edit and replace: the layer's one lock
// (files/range_lock.h) on the file itself, open for writing, so that writers of one file, in any process or
// thread, take turns and none loses another's change; only someone who may write the file can take it,
// and another's lock is waited for a bounded time (then ERROR_LOCK_VIOLATION). The lock is taken before
// the write's open of the file, whose sharing keeps other writers out, so that they wait for their turn
// instead of being refused; its own open stays outside the share table. A missing file is made empty
// first, so that there is a file to lock; a write that then changes nothing removes it again. A replace
// puts a new file in the locked one's place: a writer that waited on the old one finds, once it holds the
// lock, that the name leads elsewhere, and locks it again. Readers take no lock: they meet the old file
// or the new one, whole (an empty file reads as a missing one). A file that cannot be opened for the
// lock (a folder, a missing folder, a read-only file) is left to the write's own open to refuse.
class LockedProfile {
 public:
  LockedProfile() = default;
  LockedProfile(const LockedProfile &) = delete;
  LockedProfile &operator=(const LockedProfile &) = delete;
  ~LockedProfile() {
    if (held_.fd >= 0) close(held_.fd);
    if (held_.folder >= 0) close(held_.folder);
  }

  // Locks the profile file at `host` (a name that ends in a separator, `folder`, makes no file): 0, the
  // refusal of a link another user made, or ERROR_LOCK_VIOLATION. The file's folder is opened once and
  // the file looked up in it, as it stands first and made only when that finds none, so that the common
  // case, a file that exists, takes one walk of the path; the replace goes on in that folder.
  DWORD Take(const std::string &host, bool folder) {
    std::string &file = held_.file;
    file = host;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    bool followed = false;
    // A file made or removed by another writer between the open and the make is opened as it then is:
    // a few such turns, then the write's own open decides. A file replaced while its lock was waited for
    // is locked again, for as long as the lock's wait lasts.
    for (int turns = 0; turns < kTurns;) {
      constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
      made_ = named_ = false;
      // A missing folder: left to the write's own open.
      if (held_.folder < 0 && (held_.folder = OpenTemporariesFolder(FolderOf(file))) < 0)
        return ERROR_SUCCESS;
      name_ = NameOf(file);
      int &fd = held_.fd;
      fd = openat(held_.folder, name_.c_str(), kFlags);
      if (fd < 0 && errno == ELOOP && !followed) {
        // A link at the name: the file it leads to, when the link is this user's or root's.
        followed = true;
        if (DWORD code = LinkedFile(host, &file)) return code;
        close(held_.folder);
        held_.folder = -1;
        continue;
      }
      if (fd < 0 && errno == ENOENT && !folder) {
        fd = openat(held_.folder, name_.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        made_ = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
          ++turns;
          continue;
        }
      }
      if (fd < 0) return ERROR_SUCCESS;
      if (!LockFile(fd, &deadline)) {
        if (errno == EAGAIN) return ERROR_LOCK_VIOLATION;
        return ERROR_SUCCESS;  // a host without such locks: the write goes on unguarded
      }
      if (fstat(fd, &held_.status) == 0 && NamedAt(held_.status, held_.folder, name_.c_str())) {
        named_ = true;
        return ERROR_SUCCESS;
      }
      close(fd);
      fd = -1;
    }
    return ERROR_SUCCESS;
  }

  // Removes the file the lock made, when the write is to leave it as it was: missing.
  void RemoveIfMade() {
    if (made_ && held_.fd >= 0) unlinkat(held_.folder, name_.c_str(), 0);
  }

  // The file the lock holds, when it holds the one the name leads to now (else nullptr).
  const HeldFile *held() const { return named_ ? &held_ : nullptr; }

 private:
  static constexpr int kTurns = 16;
  HeldFile held_;     // the file a link at the name leads to, or the name's; its folder
  std::string name_;  // the file's name in its folder
  bool made_ = false;
  bool named_ = false;
};

}  // namespace
}  // namespace posix

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  using namespace posix;
  if (!lpAppName && !lpKeyName && !lpString) return 0;  // a flush: nothing is cached
  // A line break in a name or a value would write lines of its own: other keys and sections.
  if (!lpAppName || !lpFileName || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) ||
      HasLineBreak(lpString) || (lpKeyName && lpString && !profile::ReadsBackAsKey(lpKeyName, lpString))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name, text;
  ResolvedName found;
  DWORD failure = ProfileName(lpFileName, &name);
  if (!failure) failure = ResolveName(name.c_str(), &found);
  // The null device takes every write and keeps nothing; the other devices are absent. Neither has a
  // host file to replace.
  if (!failure && found.device == Device::kNul) return 1;
  if (!failure && found.device != Device::kNone) failure = ERROR_FILE_NOT_FOUND;
  if (failure) {
    SetLastError(failure);
    return 0;
  }
  std::string &host = found.host;
  // A missing file is written new, in a folder that must exist, and never under a name that ends in a
  // separator: only a folder answers to that.
  LockedProfile lock;
  failure = lock.Take(host, found.folder);
  HostFileHold held;
  if (!failure) failure = ReadProfile(name, &text, &host, &held);
  if (failure == ERROR_FILE_NOT_FOUND && !host.empty()) failure = found.folder ? ERROR_INVALID_NAME : ERROR_SUCCESS;
  if (failure) {
    lock.RemoveIfMade();
    SetLastError(failure);
    return 0;
  }
  const utf16::Encoding encoding = utf16::Decode(&text);
  // A UTF-16 file holds only what UTF-8 spells: other bytes from the caller are refused, never guessed.
  if (encoding.wide() &&
      (!utf16::CanHold(lpAppName) || (lpKeyName && !utf16::CanHold(lpKeyName)) || (lpString && !utf16::CanHold(lpString)))) {
    lock.RemoveIfMade();
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string edited = profile::Edited(text, lpAppName, lpKeyName, lpString);
  if (edited == text) {
    lock.RemoveIfMade();
    // The temporaries of writers killed in the middle go with the next write in their folder, also one
    // that changes nothing (a replace removes them itself).
    RemoveStaleTemporaries(host);
    return 1;  // nothing to change (a deletion of what is not there): left untouched
  }
  const std::string wide = encoding.wide() ? utf16::Encode(encoding, edited) : std::string();
  const std::string &bytes = encoding.wide() ? wide : edited;
  // A reader, a crash or a full disk sees the old file or the new one, never a mixture; a symbolic link
  // to the file stays in place, and the file it leads to is the one replaced.
  // The file the lock holds is the one replaced, in the folder the lock opened: its status comes from the
  // lock's descriptor.
  const auto fill = [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); };
  failure = lock.held() ? ReplaceHeldFile(*lock.held(), fill, held.opened.fd)
                        : ReplaceWholeFile(host, fill, held.opened.fd);
  if (failure) {
    SetLastError(failure);
    return 0;
  }
  return 1;
}

BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  if (!WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, posix::kUserSettingsFile)) return 0;
  if (const DWORD failure = posix::UserSettingWritten(lpAppName, lpKeyName, lpString)) {
    SetLastError(failure);
    return 0;
  }
  return 1;
}

}  // namespace win
