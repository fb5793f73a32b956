// Profile (INI) files: GetPrivateProfileStringA, WritePrivateProfileStringA, WriteProfileStringA.
//
// Each call reads the whole file, finds what it needs in one pass over its lines and, for a write, builds
// the new contents in one more pass: the work is linear in the size of the file. Lines are kept as byte
// ranges of the file, so a write copies every line it does not change exactly as it stood, line end
// included, whatever bytes it holds.
//
// A file that begins with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) holds UTF-16
// text; every other file holds bytes, which are the layer's ANSI text, UTF-8. A UTF-16 file is turned
// into UTF-8 as it is read and back into UTF-16 of the same byte order as it is written, so that the
// lines above work on one kind of text and the file keeps its encoding. The turn is lossless: a
// surrogate without its partner becomes the three bytes UTF-8 would give its code point, and one last
// odd byte stays as it stood, so a line the write does not change keeps its bytes here too.
#include "platform/posix/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
#include "core/layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "names/names.h"
#include "platform/posix/system.h"
#include "profile/user_settings.h"
#include "files/replace.h"
#include "text/utf8.h"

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
// '[' and that holds a ']' heads a section, named by the text between the '[' and the line's last ']', so
// that a name holding ']' reads back as written. Any other line that holds '=' is a key, named by the
// text before the first '='; one that begins with ';' is a comment to the lists of key names, yet a
// caller who asks for a key of that name finds it. Everything else (blank lines, stray bytes) is kept
// and never matched.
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
    if (content.empty()) return true;
    if (content.front() == '[') {
      const std::size_t close = content.rfind(']');
      if (close != std::string_view::npos) {
        line->kind = Line::kSection;
        line->name = Trim(content.substr(1, close - 1));
        return true;
      }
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

// True for the name of a key line that begins with ';': a comment, which no list of key names shows.
bool IsCommentName(std::string_view name) {
  return !name.empty() && name.front() == ';';
}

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

// How a profile file's bytes stand for its text.
struct Encoding {
  enum Form { kBytes, kUtf16Le, kUtf16Be };
  Form form = kBytes;
  std::string tail;  // the odd last byte of a UTF-16 file, kept as it stood
  bool wide() const { return form != kBytes; }
};

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The code point of the sequence at s[*at] (UTF-8, or a surrogate's three bytes as Decode writes
// them), moving *at past it. A byte that begins no whole sequence counts as U+FFFD on its own.
std::uint32_t NextCodePoint(std::string_view s, std::size_t *at) {
  std::size_t length = 0;
  const char32_t c = DecodeUtf8(s, *at, &length, true);
  *at += length ? length : 1;
  return length ? static_cast<std::uint32_t>(c) : 0xFFFD;
}

// True when `s` is UTF-8 that UTF-16 can hold as it stands: whole sequences, no surrogates.
bool IsUtf8(std::string_view s) {
  for (std::size_t at = 0, length = 0; at < s.size(); at += length) {
    DecodeUtf8(s, at, &length);
    if (length == 0) return false;
  }
  return true;
}

// Turns the file's bytes in *text into the text the engine reads, and says how to turn it back.
Encoding Decode(std::string *text) {
  Encoding encoding;
  const std::string_view mark = std::string_view(*text).substr(0, 2);
  if (mark == kUtf16LeMark)
    encoding.form = Encoding::kUtf16Le;
  else if (mark == kUtf16BeMark)
    encoding.form = Encoding::kUtf16Be;
  else
    return encoding;
  const bool big = encoding.form == Encoding::kUtf16Be;
  const std::string_view units = std::string_view(*text).substr(2);
  const std::size_t count = units.size() / 2;
  const auto unit = [&units, big](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(units[2 * i]);
    const auto second = static_cast<unsigned char>(units[2 * i + 1]);
    return big ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    AppendUtf8(c, &out);
  }
  encoding.tail.assign(units.substr(2 * count));
  *text = std::move(out);
  return encoding;
}

// The bytes of the UTF-16 file that holds `text` in `encoding`: its mark, its UTF-16 and its odd last
// byte.
std::string Encode(const Encoding &encoding, std::string_view text) {
  const bool big = encoding.form == Encoding::kUtf16Be;
  std::string out(big ? kUtf16BeMark : kUtf16LeMark);
  out.reserve(2 + 2 * text.size() + encoding.tail.size());
  const auto put = [&out, big](std::uint32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out.push_back(big ? high : low);
    out.push_back(big ? low : high);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t c = NextCodePoint(text, &at);
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  out.append(encoding.tail);
  return out;
}

// Text of a UTF-16 file as a caller receives it: a surrogate without its partner, which no UTF-8 can
// hold, becomes U+FFFD, whose UTF-8 is as long as the surrogate's three bytes. Returns `text` itself
// when there is nothing to change, else *scratch.
std::string_view ForCaller(std::string_view text, const Encoding &encoding, std::string *scratch) {
  if (!encoding.wide() || text.find('\xED') == std::string_view::npos) return text;
  scratch->assign(text);
  for (std::size_t at = 0; at + 2 < scratch->size(); ++at) {
    const auto second = static_cast<unsigned char>((*scratch)[at + 1]);
    if ((*scratch)[at] == '\xED' && second >= 0xA0 && second <= 0xBF) scratch->replace(at, 3, "\xEF\xBF\xBD");
  }
  return *scratch;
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

// True when the line that sets `key` to `value` reads back as that key. Not so for a key that holds
// '=', or one beginning with '[' on a line that holds ']', which reads as a section's header: such a key
// could never be found again, and every write of it would add another line.
bool ReadsBackAsKey(const char *key, const char *value) {
  const std::string_view name = Trim(key);
  // After a first line, so that the line is read where it will stand: never at the file's start.
  const std::string written = "\n" + KeyLine(name, value);
  LineCursor lines(written);
  Line line;
  return lines.Next(&line) && lines.Next(&line) && line.kind == Line::kKey && line.name == name;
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

// Tells the handler of the user's settings (profile/user_settings.h) of a write that set a key, with the value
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
  std::string name, text, scratch;
  DWORD failure = ProfileName(lpFileName, &name);
  if (!failure) failure = ReadProfile(name, false, &text, nullptr);
  if (failure) SetLastError(failure);
  const Encoding encoding = Decode(&text);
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
      const bool listed = lpAppName ? line.kind == Line::kKey && inSection && !IsCommentName(line.name)
                                    : line.kind == Line::kSection;
      if (listed && seen.insert(FoldedCopy(line.name)).second) names.push_back(line.name);
    }
    if (!encoding.wide()) return CopyList(names, lpReturnedString, nSize);
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (std::string_view each : names) shown.emplace_back(ForCaller(each, encoding, &scratch));
    return CopyList(std::vector<std::string_view>(shown.begin(), shown.end()), lpReturnedString, nSize);
  }

  const std::string_view key = Trim(lpKeyName);
  bool inSection = false;
  while (lines.Next(&line)) {
    if (line.kind == Line::kSection)
      inSection = SameIgnoringCase(line.name, section);
    else if (inSection && line.kind == Line::kKey && SameIgnoringCase(line.name, key))
      return CopyText(ForCaller(Unquoted(line.value), encoding, &scratch), lpReturnedString, nSize);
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
  explicit FolderLock(const std::string &host) : folder_{OpenReplaceFolder(host)}, lock_(folder_.fd) {}

 private:
  // The folder's descriptor, closed once the lock (a later member) has been freed.
  struct Folder {
    int fd;
    ~Folder() {
      if (fd >= 0) close(fd);
    }
  };

  Folder folder_;
  ExclusiveLock lock_;
};

}  // namespace
}  // namespace posix

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  using namespace posix;
  if (!lpAppName && !lpKeyName && !lpString) return 0;  // a flush: nothing is cached
  // A line break in a name or a value would write lines of its own: other keys and sections.
  if (!lpAppName || !lpFileName || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) ||
      HasLineBreak(lpString) || (lpKeyName && lpString && !ReadsBackAsKey(lpKeyName, lpString))) {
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
  const FolderLock lock(host);
  // A missing file is written new, in a folder that must exist, and never under a name that ends in a
  // separator: only a folder answers to that.
  failure = ReadProfile(name, true, &text, &host);
  if (failure == ERROR_FILE_NOT_FOUND && !host.empty()) failure = found.folder ? ERROR_INVALID_NAME : ERROR_SUCCESS;
  if (failure) {
    SetLastError(failure);
    return 0;
  }
  const Encoding encoding = Decode(&text);
  // A UTF-16 file holds only what UTF-8 spells: other bytes from the caller are refused, never guessed.
  if (encoding.wide() &&
      (!IsUtf8(lpAppName) || (lpKeyName && !IsUtf8(lpKeyName)) || (lpString && !IsUtf8(lpString)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string edited = Edited(text, lpAppName, lpKeyName, lpString);
  if (edited == text) return 1;  // nothing to change (a deletion of what is not there): left untouched
  const std::string wide = encoding.wide() ? Encode(encoding, edited) : std::string();
  const std::string &bytes = encoding.wide() ? wide : edited;
  // A reader, a crash or a full disk sees the old file or the new one, never a mixture; a symbolic link
  // to the file stays in place, and the file it leads to is the one replaced.
  failure = ReplaceWholeFile(host, [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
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
