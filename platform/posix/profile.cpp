// Profile (INI) files: GetPrivateProfileStringA, WritePrivateProfileStringA, WriteProfileStringA.
//
// Each call reads the whole file, finds what it needs in one pass over its lines and, for a write, builds
// the new contents in one more pass: the work is linear in the size of the file. Lines are kept as byte
// ranges of the file, so a write copies every line it does not change exactly as it stood, line end
// included, whatever bytes it holds.
#include "platform/posix/profile.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "case_fold.h"
#include "host_open.h"
#include "io.h"
#include "layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/names.h"
#include "platform/posix/system.h"
#include "platform/posix/user_settings.h"
#include "replace.h"

namespace win {
namespace posix {
namespace {

// Every line the engine writes ends like this, as on the platform.
constexpr std::string_view kLineEnd = "\r\n";
// A UTF-8 byte-order mark at the start of a file is kept but is not part of the first line's text.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of a profile file, as a byte range of the file's text.
struct Line {
  enum Kind { kOther, kSection, kKey };
  Kind kind = kOther;
  std::size_t begin = 0;   // its first byte
  std::size_t end = 0;     // one past its line end: where the next line begins
  std::string_view name;   // a section's or a key's name, without the blanks around it
  std::string_view value;  // a key's value, without the blanks around it, quotes kept
};

// Reads `text` line by line, a line ending after each line feed. A line whose first non-blank byte is
// '[' heads a section named by the text up to the first ']' (or the line's end). A line that holds '='
// and does not begin with ';' is a key. Everything else (comments, blank lines, stray bytes) is kept and
// never matched.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // Fills *line with the next line; false after the last one.
  bool Next(Line *line) {
    if (pos_ == 0 && text_.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
      *line = Line{Line::kOther, 0, kUtf8Mark.size(), {}, {}};
      pos_ = kUtf8Mark.size();
      return true;
    }
    if (pos_ >= text_.size()) return false;
    *line = Line();
    line->begin = pos_;
    const std::size_t feed = text_.find('\n', pos_);
    const std::size_t contentEnd = feed == std::string_view::npos ? text_.size() : feed;
    line->end = feed == std::string_view::npos ? text_.size() : feed + 1;
    pos_ = line->end;
    const std::string_view content = Trim(text_.substr(line->begin, contentEnd - line->begin));
    if (content.empty() || content.front() == ';') return true;
    if (content.front() == '[') {
      const std::string_view inner = content.substr(1);
      line->kind = Line::kSection;
      line->name = Trim(inner.substr(0, inner.find(']')));
      return true;
    }
    const std::size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
      line->kind = Line::kKey;
      line->name = Trim(content.substr(0, equals));
      line->value = Trim(content.substr(equals + 1));
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The value as a caller reads it: one pair of surrounding single or double quotes removed.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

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
  std::string directory(system, length);
  const std::size_t last = directory.rfind('\\');
  return last == std::string::npos ? std::string() : directory.substr(0, last);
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
// refused, and so is a read-only file when `forWriting`. The engine's opens are short and take no part
// in the share table. *host, when given, receives the file's host path whenever the name was resolved,
// also when the file is missing. Returns 0 or the last-error code.
DWORD ReadProfile(const std::string &name, bool forWriting, std::string *text, std::string *host) {
  HostOpenRequest request;
  request.reads = true;
  request.writes = forWriting;
  request.disposition = OPEN_EXISTING;
  request.shared = false;
  HostOpened opened;
  if (!OpenHostFile(name.c_str(), request, &opened, host)) return opened.code;
  const bool ok = ReadToEnd(opened.fd, text);
  const int error = errno;
  close(opened.fd);
  return ok ? ERROR_SUCCESS : ErrorFromErrno(error);
}

bool HasLineBreak(const char *s) {
  return s && std::strpbrk(s, "\r\n");
}

// The text of `key`=`value` as a line of the file.
std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 3);
  line.append(key).append("=").append(value).append(kLineEnd);
  return line;
}

// The file's text after the edit: a null key removes every section named `section` with all its
// lines; a null value removes every line of `key` in those sections; otherwise the first line of `key`
// is replaced (the key keeps the spelling it has in the file), or a new line is added after the last
// key of the first such section, or the section is added at the end of the file.
std::string Edited(std::string_view text, std::string_view section, const char *key, const char *value) {
  section = Trim(section);
  const std::string_view keyName = key ? Trim(key) : std::string_view();
  LineCursor lines(text);
  Line line;
  std::string out;
  out.reserve(text.size() + section.size() + (key ? std::strlen(key) : 0) + (value ? std::strlen(value) : 0) +
              8);

  bool inSection = false;
  if (!key || !value) {
    while (lines.Next(&line)) {
      if (line.kind == Line::kSection) inSection = SameIgnoringCase(line.name, section);
      const bool drop =
          inSection && (!key || (line.kind == Line::kKey && SameIgnoringCase(line.name, keyName)));
      if (!drop) out.append(text.substr(line.begin, line.end - line.begin));
    }
    return out;
  }

  bool existing = false;     // line is then the key's first line
  std::size_t insertAt = 0;  // the end of the last key line of the first section of that name, or its header
  bool seenFirst = false, inFirst = false;
  while (lines.Next(&line)) {
    if (line.kind == Line::kSection) {
      inSection = SameIgnoringCase(line.name, section);
      inFirst = inSection && !seenFirst;
      if (inFirst) {
        seenFirst = true;
        insertAt = line.end;
      }
      continue;
    }
    if (line.kind != Line::kKey || !inSection) continue;
    if (inFirst) insertAt = line.end;
    if (SameIgnoringCase(line.name, keyName)) {
      existing = true;
      break;
    }
  }
  if (existing) {
    out.append(text.substr(0, line.begin));
    out.append(KeyLine(line.name, value));
    out.append(text.substr(line.end));
    return out;
  }
  if (seenFirst) {
    const std::size_t at = insertAt;
    out.append(text.substr(0, at));
    if (at > 0 && text[at - 1] != '\n') out.append(kLineEnd);
    out.append(KeyLine(keyName, value));
    out.append(text.substr(at));
    return out;
  }
  out.append(text);
  if (!text.empty() && text.back() != '\n') out.append(kLineEnd);
  out.append("[").append(section).append("]").append(kLineEnd);
  out.append(KeyLine(keyName, value));
  return out;
}

// Tells the handler of the user's settings (user_settings.h) of a write that set a key, with the value
// as a read gives it back. Returns 0, or the handler's code.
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
  std::string name, text;
  DWORD failure = ProfileName(lpFileName, &name);
  if (!failure) failure = ReadProfile(name, false, &text, nullptr);
  if (failure) SetLastError(failure);
  LineCursor lines(failure ? std::string_view() : std::string_view(text));
  Line line;
  const std::string_view section = lpAppName ? Trim(lpAppName) : std::string_view();

  if (!lpAppName || !lpKeyName) {
    // The list of section names, or of the section's key names: each name once, in file order.
    std::vector<std::string_view> names;
    std::unordered_set<std::string> seen;
    bool inSection = false;
    while (lines.Next(&line)) {
      if (line.kind == Line::kSection) inSection = lpAppName && SameIgnoringCase(line.name, section);
      const bool listed = lpAppName ? line.kind == Line::kKey && inSection : line.kind == Line::kSection;
      if (listed && seen.insert(FoldedCopy(line.name)).second) names.push_back(line.name);
    }
    return CopyList(names, lpReturnedString, nSize);
  }

  const std::string_view key = Trim(lpKeyName);
  bool inSection = false;
  while (lines.Next(&line)) {
    if (line.kind == Line::kSection)
      inSection = SameIgnoringCase(line.name, section);
    else if (inSection && line.kind == Line::kKey && SameIgnoringCase(line.name, key))
      return CopyText(Unquoted(line.value), lpReturnedString, nSize);
  }
  return CopyText(TrimEnd(lpDefault ? lpDefault : ""), lpReturnedString, nSize);
}

namespace posix {
namespace {

// Holds an exclusive advisory lock on the folder of the profile file at `host` while it lives: every
// write takes it across its read, edit and replace, so that writers of one file, in any process or
// thread, take turns and none loses another's change. The folder is locked, not the file, since the
// replace puts a new file in the old one's place; it is the folder of the file a symbolic link leads
// to, where the replace happens. Readers take no lock: they meet the old file or the new one, whole.
// A folder that cannot be locked (a host without such locks) leaves the write unguarded.
class FolderLock {
 public:
  explicit FolderLock(const std::string &host) {
    char real[PATH_MAX];
    const std::string path = realpath(host.c_str(), real) ? std::string(real) : host;
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // which frees the lock
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

 private:
  int fd_ = -1;
};

}  // namespace
}  // namespace posix

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  using namespace posix;
  if (!lpAppName && !lpKeyName && !lpString) return 0;  // a flush: nothing is cached
  // A line break in a name or a value would write lines of its own: other keys and sections.
  if (!lpAppName || !lpFileName || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) ||
      HasLineBreak(lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name, host, text;
  DWORD failure = ProfileName(lpFileName, &name);
  if (!failure) failure = ResolveName(name.c_str(), &host);
  if (failure) {
    SetLastError(failure);
    return 0;
  }
  const FolderLock lock(host);
  // A missing file is written new, in a folder that must exist.
  failure = ReadProfile(name, true, &text, &host);
  if (failure == ERROR_FILE_NOT_FOUND && !host.empty()) failure = ERROR_SUCCESS;
  if (failure) {
    SetLastError(failure);
    return 0;
  }
  const std::string edited = Edited(text, lpAppName, lpKeyName, lpString);
  if (edited == text) return 1;  // nothing to change (a deletion of what is not there): left untouched
  // A reader, a crash or a full disk sees the old file or the new one, never a mixture; a symbolic link
  // to the file stays in place, and the file it leads to is the one replaced.
  failure = ReplaceWholeFile(host, [&edited](int fd) { return WriteAll(fd, edited.data(), edited.size()); });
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
