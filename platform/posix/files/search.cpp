// File search with the platform's wildcard rules, over a host folder read whole at the first call and
// delivered in a fixed order: names sorted with case ignored, "." and ".." first outside a root.
//
// Written for Linux with glibc: a folder's entries are read with getdents64.
#include "platform/posix/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/layer.h"
#include "text/case_fold.h"
#include "platform/posix/errors.h"
#include "core/handle_table.h"
#include "names/parse.h"
#include "names/names.h"
#include "names/wildcard.h"

namespace win {
namespace {

// Puts names in the order the listing delivers them: case ignored, then bytes, so that the order is
// total. Each name is folded once, and the folded names are compared as byte strings: a shorter name
// that is the start of a longer one comes first.
void SortNames(std::vector<std::string> &names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string &name : names) {
    std::string folded = posix::FoldedCopy(name);
    keyed.emplace_back(std::move(folded), std::move(name));
  }
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

// ---- searches ----

// Bytes of folder entries read at once, as the C library reads them for readdir.
constexpr std::size_t kEntriesBuffer = 32768;

struct Search {
  int folder = -1;  // the searched folder, for the status of each entry
  std::vector<std::string> names;
  std::size_t next = 0;
  bool device = false;  // the one name is a reserved device's
  bool haveSelf = false;  // self holds the folder's status, taken when the listing began: the "." entry's
  struct stat self = {};
};

// Search handles lie apart from file handles, so neither family accepts the other's.
constexpr std::uintptr_t kFirstSearchHandle = 0x40000000;

posix::HandleTable<Search> &Searches() {
  static auto *table = new posix::HandleTable<Search>(kFirstSearchHandle);  // never destroyed
  return *table;
}

// True when a folder is a drive's or a share's root, where the platform lists no "." or "..": by its
// name when that tells, else by the Windows name of the host folder.
bool IsRootFolder(const std::string &folderName, const std::string &folderHost, Search *search) {
  if (posix::IsVolumeRootName(folderName)) return true;
  char real[PATH_MAX];
  std::string windowsName;
  search->haveSelf = fstat(search->folder, &search->self) == 0;
  return (!search->haveSelf || posix::MayBeVolumeRoot(search->self)) && realpath(folderHost.c_str(), real) &&
         posix::HostToWindowsName(real, &windowsName) && posix::IsVolumeRootName(windowsName);
}

// A FILETIME counts 100-nanosecond ticks since 1 January 1601, 11644473600 seconds before 1970.
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kNanosecondsPerTick = 100;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

void ToFileTime(const struct timespec &t, FILETIME *out) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(t.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
      static_cast<std::uint64_t>(t.tv_nsec) / kNanosecondsPerTick;
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Fills the record of one entry of the search's folder; a reserved device is no entry, and shows only
// its name and the archive attribute. The "." entry is the folder itself, whose status the search may
// hold already.
void Describe(const Search &search, const std::string &name, WIN32_FIND_DATAA *data) {
  const int folder = search.folder;
  const bool device = search.device;
  std::memset(data, 0, sizeof *data);
  struct stat st;
  bool isLink = false;
  if (device) {
    data->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  } else if (search.haveSelf && name == ".") {
    st = search.self;
  } else if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    std::memset(&st, 0, sizeof st);
  } else if (S_ISLNK(st.st_mode)) {
    // A link shows what it stands for; a dangling one shows itself.
    isLink = true;
    struct stat target;
    if (fstatat(folder, name.c_str(), &target, 0) == 0) st = target;
  }
  if (!device) {
    data->dwFileAttributes = posix::AttributesOf(name.c_str(), st.st_mode, isLink);
    const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    ToFileTime(st.st_mtim, &data->ftCreationTime);
    ToFileTime(st.st_atim, &data->ftLastAccessTime);
    ToFileTime(st.st_mtim, &data->ftLastWriteTime);
  }
  // As much of the name as fits, NUL-terminated.
  const std::size_t length = std::min(name.size(), sizeof data->cFileName - 1);
  std::memcpy(data->cFileName, name.data(), length);
  data->cFileName[length] = '\0';
}

// Opens the folder a search looks in: `folderName` as SplitLastComponent gives it. Returns 0, *folder and
// *folderHost, or the last-error code of the search. The folder is resolved as the folder it is written
// as, as an open resolves the folders of its name: its last component follows the rules of one before a
// separator (its final blanks kept, one final period dropped, no device), so that D:\\ab \\* lists the
// folder that D:\\ab \\x.txt opens a file in. Where the name without its final separator is one the
// fast path recognises (no final period or blank, no device: it resolves the same either way), it is
// looked up so; such a name keeps a component, so it is never a root's. The open proves it is a folder.
// When it is none, the resolver says of the name as written what it names: a file's name followed by a
// separator ("a.txt\\*") is an invalid name, a file further up (a.txt\\sub\\*) leaves the folder missing.
DWORD OpenSearchFolder(const std::string &folderName, int *folder, std::string *folderHost) {
  std::string lookup = folderName.empty() ? "." : folderName;
  const bool separated = lookup.back() == '\\' || lookup.back() == '/';
  if (separated) {
    // A name the fast path recognises is opened by its exact host path at once: that open succeeds
    // exactly when the fast path's look would find the folder, and proves it one. Any other outcome is
    // left to the resolver, as for every other name.
    std::string withoutSeparator(lookup, 0, lookup.size() - 1);
    char exact[PATH_MAX];
    const DWORD plain = posix::PlainExactPath(withoutSeparator.c_str(), exact, sizeof exact);
    if (plain == ERROR_SUCCESS) {
      *folder = open(exact, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (*folder >= 0) {
        folderHost->assign(exact);
        return ERROR_SUCCESS;
      }
    }
    // ERROR_PATH_NOT_FOUND: no name the fast path recognises, looked up with its separator.
    if (plain != ERROR_PATH_NOT_FOUND) lookup = std::move(withoutSeparator);
  }
  if (DWORD error = posix::ResolveName(lookup.c_str(), folderHost))
    return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
  *folder = open(folderHost->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*folder >= 0) return ERROR_SUCCESS;
  const int error = errno;
  const bool invalid =
      error == ENOTDIR && separated && posix::ResolveName(folderName.c_str(), folderHost) == ERROR_INVALID_NAME;
  return invalid ? ERROR_INVALID_NAME : posix::FolderErrorFromErrno(error);
}

// The exact lookup: the one entry that `name`, whose last component `last` holds no wildcard, names, as
// it is spelled on disk, or a reserved device's name; none when there is no such entry.
void FindExact(const char *name, const std::string &last, Search *search) {
  posix::ResolvedName found;
  struct stat st;
  if (last == "." || last == "..") {
    search->names.push_back(last);
  } else if (last.find_first_not_of(". ") == std::string::npos ||
             posix::ResolveName(name, &found) != ERROR_SUCCESS) {
    // A last component of periods and blanks alone is normalised away: it names no entry.
  } else if (found.device != posix::Device::kNone) {
    std::string_view folder, device;
    posix::SplitLastComponent(found.windows, &folder, &device);
    search->names.emplace_back(device);
    search->device = true;
  } else if (lstat(found.host.c_str(), &st) == 0) {
    search->names.push_back(found.host.substr(found.host.find_last_of('/') + 1));
  }
}

// The listing: the entries of the open folder that the pattern `last` matches, in the listing's order,
// "." and ".." first where the folder is no root.
void ListMatches(const std::string &folderName, const std::string &folderHost, const std::string &last,
                 Search *search) {
  posix::WildcardPattern pattern(last);
  // The folder's entries straight from the open folder, in large reads, as readdir would deliver them
  // (a failed read ends the list, as it ends readdir's).
  alignas(dirent64) char entries[kEntriesBuffer];
  for (;;) {
    const ssize_t got = getdents64(search->folder, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
      at += entry->d_reclen;
      const char *name = entry->d_name;
      // "." and ".." come below; a name no Windows name reaches is never shown.
      if (!posix::IsReachableEntry(name)) continue;
      if (pattern.Matches(name)) search->names.emplace_back(name);
    }
  }
  SortNames(search->names);
  // Only a pattern that matches a dot entry needs to know whether the folder is a root.
  std::vector<std::string> dots;
  for (const char *dot : {".", ".."})
    if (pattern.Matches(dot)) dots.emplace_back(dot);
  if (!dots.empty() && !IsRootFolder(folderName.empty() ? "." : folderName, folderHost, search))
    search->names.insert(search->names.begin(), dots.begin(), dots.end());
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !*lpFileName || !lpFindFileData)
    return posix::FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // The folder's Windows name keeps its separator ("" for the current folder).
  std::string_view folderPart, lastPart;
  posix::SplitLastComponent(lpFileName, &folderPart, &lastPart);
  const std::string folderName(folderPart), last(lastPart);
  if (last.empty()) return posix::FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  Search search;
  std::string folderHost;
  if (DWORD error = OpenSearchFolder(folderName, &search.folder, &folderHost))
    return posix::FailWith(error, INVALID_HANDLE_VALUE);
  if (posix::HasWildcards(last))
    ListMatches(folderName, folderHost, last, &search);
  else
    FindExact(lpFileName, last, &search);
  if (search.names.empty()) {
    close(search.folder);
    return posix::FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  Describe(search, search.names[0], lpFindFileData);
  search.next = 1;

  return reinterpret_cast<HANDLE>(Searches().Add(std::move(search)));
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  bool delivered = false;
  if (!Searches().With(reinterpret_cast<std::uintptr_t>(hFindFile), [&](Search &search) {
        if (search.next >= search.names.size()) return;
        Describe(search, search.names[search.next++], lpFindFileData);
        delivered = true;
      }))
    return posix::Fail(ERROR_INVALID_HANDLE);
  return delivered || posix::Fail(ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE hFindFile) {
  Search search;
  if (!Searches().Take(reinterpret_cast<std::uintptr_t>(hFindFile), &search))
    return posix::Fail(ERROR_INVALID_HANDLE);
  close(search.folder);
  return true;
}

namespace {

std::int64_t UnixTime(const FILETIME &t) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

void ToFindData(const WIN32_FIND_DATAA &data, struct _finddata_t *out) {
  std::memset(out, 0, sizeof *out);
  out->attrib = data.dwFileAttributes & (_A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_SUBDIR | _A_ARCH);
  out->time_create = UnixTime(data.ftCreationTime);
  out->time_access = UnixTime(data.ftLastAccessTime);
  out->time_write = UnixTime(data.ftLastWriteTime);
  out->size = data.nFileSizeLow;
  std::snprintf(out->name, sizeof out->name, "%s", data.cFileName);
}

}  // namespace

std::intptr_t _findfirst(const char *filespec, struct _finddata_t *fileinfo) {
  if (!filespec || !fileinfo) return posix::FailErrno<std::intptr_t>(EINVAL);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(filespec, &data);
  if (search == INVALID_HANDLE_VALUE) return posix::FailErrno<std::intptr_t>(ENOENT);
  ToFindData(data, fileinfo);
  return reinterpret_cast<std::intptr_t>(search);
}

int _findnext(std::intptr_t handle, struct _finddata_t *fileinfo) {
  WIN32_FIND_DATAA data;
  if (!fileinfo || !FindNextFileA(reinterpret_cast<HANDLE>(handle), &data))
    return posix::FailErrno(fileinfo && GetLastError() == ERROR_NO_MORE_FILES ? ENOENT : EINVAL);
  ToFindData(data, fileinfo);
  return 0;
}

int _findclose(std::intptr_t handle) {
  return FindClose(reinterpret_cast<HANDLE>(handle)) ? 0 : posix::FailErrno(EINVAL);
}

}  // namespace win
