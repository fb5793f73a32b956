// Profile files: GetUserProfile, WriteUserProfile, WriteIntToProfile, WriteLongToProfile,
// GetIntFromProfile, GetLongFromProfile.
//
// The platform's private-profile functions do all reading and writing of a file's contents, and they
// are always handed a bare file name, which they take as the file of that name in the Windows
// directory. What these functions decide is which file that is. A file directly in the Windows
// directory is used in place. Any other file is copied there under its bare name (the working copy),
// the operation acts on the copy, and the copy is carried back over the caller's file and removed.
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
  bool inPlace;                 // the file lies directly in the Windows directory
};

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
  place->inPlace = IsWinPath(name) == 0 && LiesDirectlyIn(name, windows);
  tav::BoundedCopy(file, kPathSize, name);
  return true;
}

// True when `path` names an existing file that the platform refuses to overwrite with a copy: one with
// the read-only or the hidden attribute. A name with wildcards names no such file.
bool RefusesCopyBack(const char *path) {
  if (std::strpbrk(path, "*?")) return false;
  win::WIN32_FIND_DATAA found;
  const win::HANDLE search = win::FindFirstFileA(path, &found);
  if (search == win::INVALID_HANDLE_VALUE) return false;
  win::FindClose(search);
  return (found.dwFileAttributes & (win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN)) != 0;
}

// Removes a working copy, which carries the read-only attribute of the file it was copied from.
void RemoveWorkingCopy(const char *workingCopy) {
  win::_chmod(workingCopy, win::_S_IREAD | win::_S_IWRITE);
  win::DeleteFileA(workingCopy);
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
  // A write the platform could not carry out (a full disk) fails the call: the file keeps its old
  // content, as the platform replaces a profile file whole or not at all.
  if (place.inPlace)
    return win::WritePrivateProfileStringA(section, key, value, place.bareName) ? 0 : kFailed;
  // The copy back would be refused and leave the new value stranded in the working copy, where it
  // would block every file of that name: such a write fails before anything is copied.
  if (RefusesCopyBack(file)) return kFailed;
  if (!win::CopyFileA(file, place.workingCopy, 1)) return kFailed;
  if (!win::WritePrivateProfileStringA(section, key, value, place.bareName)) {
    RemoveWorkingCopy(place.workingCopy);
    return kFailed;
  }
  if (!win::CopyFileA(place.workingCopy, file, 0)) return kFailed;
  RemoveWorkingCopy(place.workingCopy);
  return 0;
}

// A read of the platform's private-profile function into value[kValueSize]. With `copyBack`, the
// working copy is carried back over the caller's file as after a write; the numeric reads, which have
// nothing to carry back, only remove it. Returns 0, or kFailed when a copy fails.
int ReadProfile(const char *section, const char *key, const char *defaultValue, char *value, char *file,
                bool copyBack) {
  Placement place;
  if (!Place(file, &place)) return kFailed;
  if (place.inPlace) {
    win::GetPrivateProfileStringA(section, key, defaultValue, value, kValueSize, place.bareName);
    return 0;
  }
  if (!win::CopyFileA(file, place.workingCopy, 1)) return kFailed;
  win::GetPrivateProfileStringA(section, key, defaultValue, value, kValueSize, place.bareName);
  // A file that refuses the copy back is left as it is: the read changed nothing.
  if (copyBack && !RefusesCopyBack(file) && !win::CopyFileA(place.workingCopy, file, 0)) return kFailed;
  RemoveWorkingCopy(place.workingCopy);
  return 0;
}

std::int32_t ReadNumber(const char *section, const char *key, std::int32_t defaultValue, char *file) {
  char defaultText[kNumberTextSize];
  NumberText(defaultValue, defaultText);
  char value[kValueSize] = "";
  if (ReadProfile(section, key, defaultText, value, file, false) != 0) return kNumberFailed;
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
  return ReadProfile(section, key, defaultValue, value, file, true);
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
