// Profile files: GetUserProfile, WriteUserProfile, WriteIntToProfile, WriteLongToProfile,
// GetIntFromProfile, GetLongFromProfile.
//
// The platform's private-profile functions do all reading and writing of a file's contents, and they
// are always handed a bare file name, which they take as the file of that name in the Windows
// directory. What these functions decide is which file that is. A file directly in the Windows
// directory is used in place. Any other file is copied there under its bare name (the working copy),
// the operation acts on the copy, and after a write the copy is carried back over the caller's file;
// then it is removed.
//
// Every call holds the named mutex of its bare name for its whole sequence (copy in, edit, copy back,
// removal), and so does a call on the file in place, which shares that name: two calls never mix one
// file's working copy with another file, or with the file in place. A working copy is announced by its
// record (the working copy's name and ".tavutils-working"): what the call does, the file it came from and
// how that file stood, and, once the copy is whole, a last line. A call that finds a record holds the
// mutex, so the call that left it has ended without finishing (a process killed in the middle). A record
// proves nothing by itself, since anyone who may write the Windows directory can leave one: only a write
// of the very file the record names (as this call completed its name), still standing as recorded,
// carries a whole copy back, which finishes that write; a read never copies anything anywhere, and
// every other working copy is removed. The caller's file is always its old or its new self, since every
// copy back replaces it whole.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

using tav::kPathSize;
// The size the platform is told for every value read: 254 characters and the NUL.
constexpr win::DWORD kValueSize = 255;
// Room for the decimal text of every 32-bit number: "-2147483648" and the NUL.
constexpr std::size_t kNumberTextSize = 12;

constexpr int kFailed = -1;
constexpr std::int32_t kNumberFailed = -999;

// Writes `directory`, "\" and `name` into out[kPathSize]. Returns false, with `out` unspecified, when
// the result would not fit.
bool JoinPath(char *out, const char *directory, const char *name) {
  return tav::BoundedCopy(out, kPathSize, directory) && tav::BoundedAppend(out, kPathSize, "\\") &&
         tav::BoundedAppend(out, kPathSize, name);
}

// A name the platform takes as a file of the Windows directory: not empty, no separator, no drive, and
// no name of a directory.
bool IsBareFileName(const char *name) {
  return *name && !std::strpbrk(name, "\\/:") && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// True when the directory part of `path` (before its last backslash, without trailing backslashes) is
// exactly `directory`: the file lies directly in it, not in a subfolder or a folder whose name merely
// begins the same way.
bool LiesDirectlyIn(const char *path, const char *directory) {
  const char *last = std::strrchr(path, '\\');
  if (!last) return false;
  while (last > path && last[-1] == '\\') --last;
  const std::size_t length = static_cast<std::size_t>(last - path);
  return length == std::strlen(directory) && std::memcmp(path, directory, length) == 0;
}

// Which file the platform acts on for a profile file name.
struct Placement {
  char bareName[kPathSize];     // the last component: what the platform is handed
  char workingCopy[kPathSize];  // the Windows directory, "\" and the bare name
  char record[kPathSize];       // the working copy's record; empty when its name does not fit
  bool inPlace;                 // the file lies directly in the Windows directory
};

// What follows a working copy's name in the name of its record.
constexpr char kRecordSuffix[] = ".tavutils-working";
// The most a record holds: its four lines, the origin a path, the numbers 20 digits each.
constexpr std::size_t kRecordSize = kPathSize + 64;
// The last line of a record whose working copy is whole.
constexpr char kWholeMark[] = "whole";
// What a record says the call does: a read never carries its copy back.
constexpr char kReading[] = "read";
constexpr char kWriting[] = "write";
// The mutex of a bare name: this prefix and the name in lower case, folded as the platform folds file
// names (every letter, not ASCII alone), since two spellings that differ in case name one file. A mutex
// name must stay shorter than MAX_PATH, so only the folded name's first kMutexNameRoom bytes count: two
// long names that begin alike share one mutex, which only makes their calls wait for each other.
constexpr char kMutexPrefix[] = "tavutils-profile-";
constexpr std::size_t kMutexNameRoom = 200;

// Completes `file` in the caller's buffer when it is not a full path (second character ':') and finds
// its bare name and working-copy path. Refuses, leaving the buffer as it was, an empty name, a name
// without a NUL within a path buffer, a drive-relative name (D:app.ini), a completion that would not
// fit a path buffer, and a name whose last component is no bare file name.
bool Place(char *file, Placement *place) {
  if (!file) return false;
  const std::size_t length = tav::BoundedLength(file, kPathSize);
  if (length == 0 || length == kPathSize) return false;
  char windows[kPathSize];
  const std::uint32_t reported = GetWinPath(windows);
  if (reported == 0 || reported >= kPathSize || !*windows) return false;

  char name[kPathSize];
  if (file[1] == ':') {
    if (file[2] != '\\') return false;
    tav::BoundedCopy(name, std::string_view(file, length));
  } else {
    char last[kPathSize];
    CutFileName(file, last);
    if (!JoinPath(name, windows, last)) return false;
  }
  CutFileName(name, place->bareName);
  if (!IsBareFileName(place->bareName) || !JoinPath(place->workingCopy, windows, place->bareName))
    return false;
  // A name too long for its record can still be used in place; through a working copy it is refused.
  place->record[0] = '\0';
  if (tav::BoundedCopy(place->record, place->workingCopy)) tav::BoundedAppend(place->record, kRecordSuffix);
  place->inPlace = IsWinPath(name) == 0 && LiesDirectlyIn(name, windows);
  tav::BoundedCopy(file, kPathSize, name);
  return true;
}

// True when the caller's file `path` (bare name `bareName`) exists and the platform refuses to overwrite
// it with a copy: it has the read-only attribute, or the hidden one. A name beginning with a dot is an
// ordinary file's name: some hosts report every such file hidden by its name alone, though on the
// platform a name makes no file hidden, and there a copy replaces it like any other. Should such a
// file carry the hidden attribute in its own right, the copy back is refused, the call fails and the
// working copy goes: nothing is left behind either way. A name with wildcards names no such file.
bool RefusesCopyBack(const char *path, const char *bareName) {
  if (std::strpbrk(path, "*?")) return false;
  win::WIN32_FIND_DATAA found;
  const win::HANDLE search = win::FindFirstFileA(path, &found);
  if (search == win::INVALID_HANDLE_VALUE) return false;
  win::FindClose(search);
  const win::DWORD refused = bareName[0] == '.' ? win::FILE_ATTRIBUTE_READONLY
                                                : win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN;
  return (found.dwFileAttributes & refused) != 0;
}

// Removes a working copy, which carries the read-only attribute of the file it was copied from. Only a
// plain file has that attribute cleared: a link left under the copy's name is removed as the link it is,
// and the file it leads to keeps its permissions.
void RemoveWorkingCopy(const char *workingCopy) {
  win::WIN32_FIND_DATAA found;
  const win::HANDLE search =
      std::strpbrk(workingCopy, "*?") ? win::INVALID_HANDLE_VALUE : win::FindFirstFileA(workingCopy, &found);
  if (search == win::INVALID_HANDLE_VALUE) return;
  win::FindClose(search);
  const win::DWORD readOnly =
      win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_REPARSE_POINT | win::FILE_ATTRIBUTE_DIRECTORY;
  if ((found.dwFileAttributes & readOnly) == win::FILE_ATTRIBUTE_READONLY)
    win::_chmod(workingCopy, win::_S_IREAD | win::_S_IWRITE);
  win::DeleteFileA(workingCopy);
}

// How a file stands: its size and last write time, as the search reports them. False when it is missing.
bool Standing(const char *path, std::uint64_t *size, std::uint64_t *written) {
  if (std::strpbrk(path, "*?")) return false;
  win::WIN32_FIND_DATAA found;
  const win::HANDLE search = win::FindFirstFileA(path, &found);
  if (search == win::INVALID_HANDLE_VALUE) return false;
  win::FindClose(search);
  *size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  *written =
      (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
  return true;
}

// Holds the mutex of a bare name for as long as it lives.
class NameLock {
 public:
  explicit NameLock(const char *bareName) {
    // Folding may lengthen a name: room for twice its bytes. A name the platform cannot fold keeps its
    // ASCII letters folded, as before.
    char folded[2 * kPathSize];
    const int length = win::LCMapStringA(win::LOCALE_INVARIANT, win::LCMAP_LOWERCASE, bareName, -1, folded,
                                         static_cast<int>(sizeof folded));
    if (length <= 0) {
      tav::BoundedCopy(folded, bareName);
      for (char *c = folded; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    char name[sizeof kMutexPrefix + kMutexNameRoom];
    tav::BoundedCopy(name, kMutexPrefix);
    tav::BoundedAppend(name, std::string_view(folded, tav::BoundedLength(folded, kMutexNameRoom)));
    mutex_ = win::CreateMutexA(nullptr, false, name);
    held_ = mutex_ && win::WaitForSingleObject(mutex_, win::INFINITE) != win::WAIT_FAILED;
  }
  ~NameLock() {
    if (held_) win::ReleaseMutex(mutex_);
    if (mutex_) win::CloseHandle(mutex_);
  }
  NameLock(const NameLock &) = delete;
  NameLock &operator=(const NameLock &) = delete;
  bool held() const { return held_; }

 private:
  win::HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// Writes the record of a working copy about to be taken of `origin` for `what` (kReading or kWriting):
// the call, the origin and how it stands. False when it cannot be written whole.
bool WriteRecord(const Placement &place, const char *origin, const char *what) {
  std::uint64_t size = 0, written = 0;
  if (!Standing(origin, &size, &written)) return false;
  std::FILE *record = win::fopen(place.record, "wb");
  if (!record) return false;
  const bool put = win::fprintf(record, "%s\n%s\n%" PRIu64 " %" PRIu64 "\n", what, origin, size, written) > 0;
  return win::fclose(record) == 0 && put;
}

// Adds the last line to the record once the working copy is whole.
bool MarkWhole(const Placement &place) {
  std::FILE *record = win::fopen(place.record, "ab");
  if (!record) return false;
  const bool put = win::fprintf(record, "%s\n", kWholeMark) > 0;
  return win::fclose(record) == 0 && put;
}

// Ends the working copy that a call which did not finish left behind (the name's mutex held). When this
// call writes `file` (its completed name), and the record is that of a write of exactly `file` whose copy
// is whole and whose origin stands as the record says, the copy is carried back first; then the copy and
// its record are removed. Without a record there is nothing to finish: a file of the working copy's name
// is then a file of the Windows directory in its own right and stays.
void FinishLeftOver(const Placement &place, const char *file, bool writing) {
  if (!*place.record) return;
  // The record is looked for by the exact name it was written under: no folder, however many files it
  // holds, is read for a case variant of it.
  const win::HANDLE recordFile = win::CreateFileA(
      place.record, win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
      nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL | win::FILE_FLAG_POSIX_SEMANTICS, nullptr);
  if (recordFile == win::INVALID_HANDLE_VALUE) return;
  char text[kRecordSize];
  win::DWORD got = 0;
  if (!win::ReadFile(recordFile, text, sizeof text - 1, &got, nullptr)) got = 0;
  win::CloseHandle(recordFile);
  text[got] = '\0';
  // Its lines: the call, the origin, and the origin's size and write time followed by the whole mark.
  char what[16] = "", origin[kPathSize] = "", whole[16] = "";
  std::uint64_t size = 0, written = 0, nowSize = 0, nowWritten = 0;
  const char *originLine = std::strchr(text, '\n');
  const char *standLine = originLine ? std::strchr(originLine + 1, '\n') : nullptr;
  const auto between = [](const char *begin, const char *end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  };
  const bool parsed = standLine && tav::BoundedCopy(what, between(text, originLine)) &&
                      tav::BoundedCopy(origin, between(originLine + 1, standLine)) &&
                      std::sscanf(standLine + 1, "%" SCNu64 " %" SCNu64 " %15s", &size, &written, whole) == 3;
  const bool finish = writing && parsed && std::strcmp(what, kWriting) == 0 &&
                      std::strcmp(whole, kWholeMark) == 0 && std::strcmp(origin, file) == 0 &&
                      Standing(origin, &nowSize, &nowWritten) && nowSize == size && nowWritten == written &&
                      Standing(place.workingCopy, &nowSize, &nowWritten);
  if (finish) win::CopyFileA(place.workingCopy, origin, 0);
  RemoveWorkingCopy(place.workingCopy);
  win::DeleteFileA(place.record);
}

// Takes the working copy of `file` for `what`: the record first, then the copy, then the record's last
// line. False, with nothing left behind, when a step fails (a file of that name already in the Windows
// directory refuses the copy).
bool TakeWorkingCopy(const Placement &place, const char *file, const char *what) {
  if (!*place.record) return false;
  // Such a file is looked for before the record is written, so that no record ever stands beside it: a
  // call killed in between would leave one, and the next call would remove the file as its copy. A
  // reserved device (nul.ini) stands under the record's name too, since every folder has it, and takes
  // the copy as it takes every write.
  std::uint64_t size = 0, written = 0;
  if (Standing(place.workingCopy, &size, &written) && !Standing(place.record, &size, &written)) return false;
  if (!WriteRecord(place, file, what)) {
    win::DeleteFileA(place.record);
    return false;
  }
  if (!win::CopyFileA(file, place.workingCopy, 1)) {
    win::DeleteFileA(place.record);
    return false;
  }
  if (!MarkWhole(place)) {
    RemoveWorkingCopy(place.workingCopy);
    win::DeleteFileA(place.record);
    return false;
  }
  return true;
}

// Ends a call's working copy: the copy, then its record.
void DropWorkingCopy(const Placement &place) {
  RemoveWorkingCopy(place.workingCopy);
  win::DeleteFileA(place.record);
}

// The decimal text of `value`: "-" before a negative value, no "+", no leading zeros, no blanks.
void NumberText(std::int32_t value, char (&text)[kNumberTextSize]) {
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
}

// Leading white space, an optional sign, then decimal digits up to the first other character; no digit
// gives 0. A value beyond the 32-bit range gives the nearest 32-bit number.
std::int32_t ParseNumber(const char *text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
  std::int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// A write through the platform's private-profile function, in place or through the working copy.
int WriteProfile(const char *section, const char *key, const char *value, char *file) {
  Placement place;
  if (!Place(file, &place)) return kFailed;
  const NameLock lock(place.bareName);
  if (!lock.held()) return kFailed;
  FinishLeftOver(place, file, true);
  // A write the platform could not carry out (a full disk) fails the call: the file keeps its old
  // content, as the platform replaces a profile file whole or not at all.
  if (place.inPlace)
    return win::WritePrivateProfileStringA(section, key, value, place.bareName) ? 0 : kFailed;
  // The copy back would be refused and leave the new value stranded in the working copy: such a write
  // fails before anything is copied.
  if (RefusesCopyBack(file, place.bareName)) return kFailed;
  if (!TakeWorkingCopy(place, file, kWriting)) return kFailed;
  // A copy back that fails leaves the caller's file as it was, and the call fails.
  const bool written = win::WritePrivateProfileStringA(section, key, value, place.bareName) &&
                       win::CopyFileA(place.workingCopy, file, 0);
  DropWorkingCopy(place);
  return written ? 0 : kFailed;
}

// A read of the platform's private-profile function into value[kValueSize]. A read changes nothing, so
// its working copy is only removed, never carried back. Returns 0, or kFailed when the copy fails.
int ReadProfile(const char *section, const char *key, const char *defaultValue, char *value, char *file) {
  Placement place;
  if (!Place(file, &place)) return kFailed;
  const NameLock lock(place.bareName);
  if (!lock.held()) return kFailed;
  FinishLeftOver(place, file, false);
  if (place.inPlace) {
    win::GetPrivateProfileStringA(section, key, defaultValue, value, kValueSize, place.bareName);
    return 0;
  }
  if (!TakeWorkingCopy(place, file, kReading)) return kFailed;
  win::GetPrivateProfileStringA(section, key, defaultValue, value, kValueSize, place.bareName);
  DropWorkingCopy(place);
  return 0;
}

std::int32_t ReadNumber(const char *section, const char *key, std::int32_t defaultValue, char *file) {
  char defaultText[kNumberTextSize];
  NumberText(defaultValue, defaultText);
  char value[kValueSize] = "";
  if (ReadProfile(section, key, defaultText, value, file) != 0) return kNumberFailed;
  return ParseNumber(value);
}

int WriteNumber(const char *section, const char *key, std::int32_t value, char *file) {
  char text[kNumberTextSize];
  NumberText(value, text);
  return WriteProfile(section, key, text, file);
}

}  // namespace

extern "C" int GetUserProfile(const char *section, const char *key, char *value, const char *defaultValue,
                              char *file) {
  return ReadProfile(section, key, defaultValue, value, file);
}

extern "C" int WriteUserProfile(const char *section, const char *key, const char *value, char *file) {
  return WriteProfile(section, key, value, file);
}

extern "C" int WriteIntToProfile(const char *section, const char *key, int value, char *file) {
  return WriteNumber(section, key, value, file);
}

extern "C" int WriteLongToProfile(const char *section, const char *key, int32_t value, char *file) {
  return WriteNumber(section, key, value, file);
}

extern "C" int GetIntFromProfile(const char *section, const char *key, int defaultValue, char *file) {
  return ReadNumber(section, key, defaultValue, file);
}

extern "C" int32_t GetLongFromProfile(const char *section, const char *key, int32_t defaultValue,
                                      char *file) {
  return ReadNumber(section, key, defaultValue, file);
}
