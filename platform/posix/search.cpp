// File search with the platform's wildcard rules, over a host folder read whole at the first call and
// delivered in a fixed order: names sorted with case ignored, "." and ".." first outside a root.
#include "platform/posix/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/names.h"

namespace win {
namespace {

// ---- the platform's wildcards ----

// A pattern as the platform matches it: '*' any run, '?' one character or none before a dot or at the
// end ("dos question mark"), '.' before a wildcard a dot or nothing at the end ("dos dot"), and a final
// "*." any run that contains no final dot ("dos star").
enum class Token : char { kStar, kDosStar, kDosQuestion, kDosDot, kLiteral };

struct Element {
  Token token;
  unsigned char c;
};

std::vector<Element> Translate(const std::string &pattern) {
  std::vector<Element> out;
  if (pattern == "*" || pattern == "*.*") return {Element{Token::kStar, 0}};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '.' && i >= 1 && i + 1 == pattern.size() && pattern[i - 1] == '*') {
      out.back().token = Token::kDosStar;
    } else if (c == '.' && i + 1 < pattern.size() && (pattern[i + 1] == '?' || pattern[i + 1] == '*')) {
      out.push_back(Element{Token::kDosDot, 0});
    } else if (c == '?') {
      out.push_back(Element{Token::kDosQuestion, 0});
    } else if (c == '*') {
      out.push_back(Element{Token::kStar, 0});
    } else {
      out.push_back(
          Element{Token::kLiteral, static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))});
    }
  }
  return out;
}

// The case folding of the C library, byte by byte: each byte is folded by std::tolower (which follows the
// current locale) the first time a search meets it, so that matching and ordering fold every byte as
// std::tolower does without a call per byte.
class Folding {
 public:
  unsigned char operator()(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (!known_[byte]) {
      folded_[byte] = static_cast<unsigned char>(std::tolower(byte));
      known_[byte] = true;
    }
    return folded_[byte];
  }

 private:
  bool known_[256] = {};
  unsigned char folded_[256];
};

// Runs the pattern over the name as a set of positions in the pattern, so that any pattern takes time in
// proportion to its length times the name's, never more. `active` and `next` are room for the positions,
// reused from one name to the next.
bool Matches(const std::vector<Element> &pattern, const char *name, Folding &fold, std::vector<char> &active,
             std::vector<char> &next) {
  const std::size_t n = std::strlen(name);
  const char *lastDot = std::strrchr(name, '.');
  const std::size_t lastDotAt = lastDot ? static_cast<std::size_t>(lastDot - name) : n;
  const std::size_t m = pattern.size();
  active.assign(m + 1, 0);
  next.resize(m + 1);
  active[0] = 1;
  for (std::size_t k = 0;; ++k) {
    // Positions reached without consuming the character at k.
    for (std::size_t i = 0; i < m; ++i) {
      if (!active[i]) continue;
      const Token t = pattern[i].token;
      if (t == Token::kStar || t == Token::kDosStar ||
          (t == Token::kDosQuestion && (k == n || name[k] == '.')) || (t == Token::kDosDot && k == n))
        active[i + 1] = 1;
    }
    if (k == n) return active[m] != 0;
    const unsigned char c = fold(name[k]);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < m; ++i) {
      if (!active[i]) continue;
      const Element &e = pattern[i];
      switch (e.token) {
        case Token::kStar:
          next[i] = 1;
          break;
        case Token::kDosStar:
          if (c != '.' || k < lastDotAt) next[i] = 1;
          break;
        case Token::kDosQuestion:
          if (c != '.') next[i + 1] = 1;
          break;
        case Token::kDosDot:
          if (c == '.') next[i + 1] = 1;
          break;
        case Token::kLiteral:
          if (c == e.c) next[i + 1] = 1;
          break;
      }
    }
    active.swap(next);
    for (char a : active) any = any || a;
    if (!any) return false;
  }
}

bool Matches(const std::vector<Element> &pattern, const char *name, Folding &fold) {
  std::vector<char> active, next;
  return Matches(pattern, name, fold, active, next);
}

bool HasWildcards(const std::string &s) {
  return s.find_first_of("*?") != std::string::npos;
}

// Puts names in the order the listing delivers them: case ignored (each byte folded as std::tolower
// folds it), then bytes, so that the order is total. Each name is folded once, and the folded names are
// compared as byte strings: a shorter name that is the start of a longer one comes first.
void SortNames(std::vector<std::string> &names, Folding &fold) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string &name : names) {
    std::string folded(name.size(), '\0');
    for (std::size_t i = 0; i < name.size(); ++i) folded[i] = static_cast<char>(fold(name[i]));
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
};

struct SearchTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Search> searches;
  // Search handles lie apart from file handles, so neither family accepts the other's.
  std::uintptr_t next = 0x40000000;
};

SearchTable &Searches() {
  static SearchTable *table = new SearchTable;
  return *table;
}

// True when a folder's Windows name is a drive's or a share's root, where the platform lists no "." or "..".
bool IsRootName(std::string name) {
  if (name.rfind("\\\\?\\UNC\\", 0) == 0)
    name = "\\\\" + name.substr(8);
  else if (name.rfind("\\\\?\\", 0) == 0)
    name.erase(0, 4);
  while (name.size() > 2 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  if (name.size() == 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
  if (name.size() > 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/')) {
    std::string::size_type server = name.find_first_of("\\/", 2);
    return server != std::string::npos && server > 2 && server + 1 < name.size() &&
           name.find_first_of("\\/", server + 1) == std::string::npos;
  }
  return false;
}

bool IsRootFolder(const std::string &folderName, const std::string &folderHost, int folder) {
  if (IsRootName(folderName)) return true;
  char real[PATH_MAX];
  std::string windowsName;
  return posix::MayBeVolumeRoot(folder) && realpath(folderHost.c_str(), real) &&
         posix::HostToWindowsName(real, &windowsName) && IsRootName(windowsName);
}

void ToFileTime(const struct timespec &t, FILETIME *out) {
  // 100-nanosecond ticks since 1601-01-01.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                              static_cast<std::uint64_t>(t.tv_nsec) / 100;
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Fills the record of one entry of the folder `folder`.
void Describe(int folder, const std::string &name, WIN32_FIND_DATAA *data) {
  std::memset(data, 0, sizeof *data);
  struct stat st;
  bool isLink = false;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    std::memset(&st, 0, sizeof st);
  } else if (S_ISLNK(st.st_mode)) {
    // A link shows what it stands for; a dangling one shows itself.
    isLink = true;
    struct stat target;
    if (fstatat(folder, name.c_str(), &target, 0) == 0) st = target;
  }
  data->dwFileAttributes = posix::AttributesOf(name.c_str(), st.st_mode, isLink);
  const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  ToFileTime(st.st_mtim, &data->ftCreationTime);
  ToFileTime(st.st_atim, &data->ftLastAccessTime);
  ToFileTime(st.st_mtim, &data->ftLastWriteTime);
  // As much of the name as fits, NUL-terminated.
  const std::size_t length = std::min(name.size(), sizeof data->cFileName - 1);
  std::memcpy(data->cFileName, name.data(), length);
  data->cFileName[length] = '\0';
}

HANDLE Fail(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// Splits a search name into its folder's Windows name (with its separator, "" for the current folder)
// and its last component.
void Split(const std::string &name, std::string *folder, std::string *last) {
  const bool literal = name.rfind("\\\\?\\", 0) == 0;
  std::string::size_type sep = name.find_last_of(literal ? "\\" : "\\/");
  if (sep == std::string::npos && name.size() >= 2 && name[1] == ':') sep = 1;
  if (sep == std::string::npos) {
    folder->clear();
    *last = name;
  } else {
    *folder = name.substr(0, sep + 1);
    *last = name.substr(sep + 1);
  }
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !*lpFileName || !lpFindFileData) return Fail(ERROR_FILE_NOT_FOUND);
  std::string folderName, last;
  Split(lpFileName, &folderName, &last);
  if (last.empty()) return Fail(ERROR_FILE_NOT_FOUND);

  std::string folderHost;
  if (DWORD error = posix::ResolveName(folderName.empty() ? "." : folderName.c_str(), &folderHost))
    return Fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  const int folder = open(folderHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);

  Search search;
  search.folder = folder;
  if (!HasWildcards(last)) {
    std::string host;
    struct stat st;
    if (last == "." || last == "..") {
      search.names.push_back(last);
    } else if (posix::ResolveName(lpFileName, &host) == ERROR_SUCCESS && lstat(host.c_str(), &st) == 0) {
      search.names.push_back(host.substr(host.find_last_of('/') + 1));
    }
  } else {
    const std::vector<Element> pattern = Translate(last);
    Folding fold;
    std::vector<char> active, next;
    // The folder's entries straight from the open folder, in large reads, as readdir would deliver them
    // (a failed read ends the list, as it ends readdir's).
    alignas(dirent64) char entries[kEntriesBuffer];
    for (;;) {
      const ssize_t got = getdents64(folder, entries, sizeof entries);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
        at += entry->d_reclen;
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strchr(name, '\\')) continue;
        if (Matches(pattern, name, fold, active, next)) search.names.emplace_back(name);
      }
    }
    SortNames(search.names, fold);
    // Only a pattern that matches a dot entry needs to know whether the folder is a root.
    std::vector<std::string> dots;
    for (const char *dot : {".", ".."})
      if (Matches(pattern, dot, fold)) dots.emplace_back(dot);
    if (!dots.empty() && !IsRootFolder(folderName.empty() ? "." : folderName, folderHost, folder))
      search.names.insert(search.names.begin(), dots.begin(), dots.end());
  }
  if (search.names.empty()) {
    close(folder);
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  Describe(folder, search.names[0], lpFindFileData);
  search.next = 1;

  SearchTable &table = Searches();
  std::lock_guard<std::mutex> lock(table.mutex);
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.searches.emplace(value, std::move(search));
  return reinterpret_cast<HANDLE>(value);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  SearchTable &table = Searches();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.searches.find(reinterpret_cast<std::uintptr_t>(hFindFile));
  if (found == table.searches.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  Search &search = found->second;
  if (search.next >= search.names.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  Describe(search.folder, search.names[search.next++], lpFindFileData);
  return true;
}

BOOL FindClose(HANDLE hFindFile) {
  int folder = -1;
  {
    SearchTable &table = Searches();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.searches.find(reinterpret_cast<std::uintptr_t>(hFindFile));
    if (found == table.searches.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    folder = found->second.folder;
    table.searches.erase(found);
  }
  close(folder);
  return true;
}

namespace {

std::int64_t UnixTime(const FILETIME &t) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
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
  if (!filespec || !fileinfo) {
    errno = EINVAL;
    return -1;
  }
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(filespec, &data);
  if (search == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return -1;
  }
  ToFindData(data, fileinfo);
  return reinterpret_cast<std::intptr_t>(search);
}

int _findnext(std::intptr_t handle, struct _finddata_t *fileinfo) {
  WIN32_FIND_DATAA data;
  if (!fileinfo || !FindNextFileA(reinterpret_cast<HANDLE>(handle), &data)) {
    errno = fileinfo && GetLastError() == ERROR_NO_MORE_FILES ? ENOENT : EINVAL;
    return -1;
  }
  ToFindData(data, fileinfo);
  return 0;
}

int _findclose(std::intptr_t handle) {
  if (!FindClose(reinterpret_cast<HANDLE>(handle))) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

}  // namespace win
