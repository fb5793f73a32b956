// Windows names taken apart into their volume and components; no disk, no state.
#include "names/parse.h"

#include <array>
#include <cstring>

#include "text/case_fold.h"
#include "platform/posix/errors.h"

namespace win::posix {
namespace {

constexpr std::string_view kLiteralPrefix = "\\\\?\\";
constexpr std::string_view kLiteralSharePrefix = "UNC\\";

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when `name` begins with a drive letter and its colon.
bool HasDrive(std::string_view name) {
  return name.size() >= 2 && IsLetter(name[0]) && name[1] == ':';
}

// Calls add(component) for each component of `rest`, '\' separated, empty ones included.
template <typename Add>
DWORD ForEachComponent(std::string_view rest, Add &&add) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (DWORD code = add(rest.substr(start, end - start)); code != ERROR_SUCCESS) return code;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The bytes no component may hold: the wildcards, the characters the platform forbids in names
// (< > " | and the control characters) and ':', which only a drive and a reserved device's end may
// hold. Such a name is refused, never created on the host.
constexpr auto kForbidden = [] {
  std::array<bool, 256> forbidden{};
  for (unsigned char c : {'*', '?', '<', '>', '"', '|', ':'}) forbidden[c] = true;
  for (unsigned c = 1; c < 32; ++c) forbidden[c] = true;
  return forbidden;
}();

// The platform's file systems name no file or folder longer than kMaxComponent, nor one holding a
// forbidden byte; `last`: the component ends the name, where a reserved device may end in ':'.
DWORD CheckComponent(std::string_view component, bool last) {
  if (component.size() > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
  for (std::size_t i = 0; i < component.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(component[i]);
    if (!kForbidden[c]) continue;
    if (c == ':' && last && i + 1 == component.size() && ReservedDevice(component) != Device::kNone) continue;
    return ERROR_INVALID_NAME;
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool IsReachableEntry(std::string_view entry) {
  if (entry.empty() || entry.back() == '.' || entry.back() == ' ') return false;
  for (char c : entry)
    if (c == '\\' || kForbidden[static_cast<unsigned char>(c)]) return false;
  return true;
}

namespace {

// Checks the components `p` ends with and marks a reserved device.
DWORD Finish(ParsedName *p, bool devices) {
  const std::size_t n = p->components.size();
  for (std::size_t i = 0; i < n; ++i)
    if (DWORD code = CheckComponent(p->components[i], devices && i + 1 == n && !p->folder))
      return code;
  if (devices && n > 0 && !p->folder) p->device = ReservedDevice(p->components.back());
  return ERROR_SUCCESS;
}

// Adds the components of `rest` to `p`, settling "." and ".." by name. With `normalise`, as the platform
// normalises a name it is given: a component followed by a separator loses one final period ("..."
// then is no name), and the last component, when no separator follows it, all its final periods and
// blanks. The components are checked once settled, so that one that ".." takes away is never refused.
// With `devices`, a last component that is a reserved device's name names that device.
DWORD AddComponents(std::string_view rest, ParsedName *p, bool normalise, bool devices) {
  p->folder = !rest.empty() && rest.back() == '\\';
  const std::size_t lastStart = rest.rfind('\\') == std::string_view::npos ? 0 : rest.rfind('\\') + 1;
  DWORD code = ForEachComponent(rest, [&](std::string_view c) {
    if (c.empty() || c == ".") return ERROR_SUCCESS;
    if (c == "..") {
      if (!p->components.empty()) p->components.pop_back();
      return ERROR_SUCCESS;
    }
    if (normalise && c.data() == rest.data() + lastStart) {
      while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.remove_suffix(1);
      if (c.empty()) return ERROR_SUCCESS;
    } else if (normalise && c.back() == '.') {
      c.remove_suffix(1);
      if (c == "." || c == "..") return ERROR_INVALID_NAME;
    }
    p->components.emplace_back(c);
    return ERROR_SUCCESS;
  });
  return code != ERROR_SUCCESS ? code : Finish(p, devices);
}

// Adds the components of the remainder of a \\?\ name, taken as written: only '\' separates, and there
// is nothing to settle, so a "." or ".." component (which the host would settle), an empty one and a '/'
// (which the host would take for a separator) are invalid. One trailing backslash is allowed. No
// component names a device.
DWORD AddLiteralComponents(std::string_view rest, ParsedName *p) {
  if (rest.empty()) return ERROR_SUCCESS;
  if (rest[0] != '\\') return ERROR_INVALID_NAME;
  rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '\\') {
    rest.remove_suffix(1);
    p->folder = true;
  }
  if (rest.empty()) return ERROR_SUCCESS;
  DWORD code = ForEachComponent(rest, [p](std::string_view c) {
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string_view::npos)
      return ERROR_INVALID_NAME;
    p->components.emplace_back(c);
    return ERROR_SUCCESS;
  });
  return code != ERROR_SUCCESS ? code : Finish(p, false);
}

// Takes "server\share\rest" apart into `p`; `literal` and `normalise` select the rules for the rest.
DWORD ParseShare(std::string_view s, bool literal, bool normalise, ParsedName *p) {
  const std::size_t serverEnd = s.find('\\');
  if (serverEnd == std::string_view::npos) return ERROR_INVALID_NAME;
  std::size_t shareEnd = s.find('\\', serverEnd + 1);
  if (shareEnd == std::string_view::npos) shareEnd = s.size();
  p->drive = 0;
  p->server = std::string(s.substr(0, serverEnd));
  p->share = std::string(s.substr(serverEnd + 1, shareEnd - serverEnd - 1));
  for (const std::string *n : {&p->server, &p->share})
    if (n->empty() || *n == "." || *n == ".." || n->find('/') != std::string::npos) return ERROR_INVALID_NAME;
  std::string_view rest = s.substr(shareEnd);
  return literal ? AddLiteralComponents(rest, p) : AddComponents(rest, p, normalise, normalise);
}

// A \\?\ name, whose remainder is `rest`.
DWORD ParseLiteral(std::string_view rest, ParsedName *p) {
  if (rest.size() >= kLiteralSharePrefix.size() &&
      SameIgnoringCase(rest.substr(0, kLiteralSharePrefix.size()), kLiteralSharePrefix))
    return ParseShare(rest.substr(kLiteralSharePrefix.size()), true, false, p);
  if (!HasDrive(rest)) return ERROR_INVALID_NAME;
  p->drive = UpperCase(rest[0]);
  return AddLiteralComponents(rest.substr(2), p);
}

// The remainder of a \\.\ name: a drive's file, named in full (D:\a.txt) and normalised as any name
// is, or a reserved device by its name alone (NUL). Only that second form names a device: in a drive's
// path a reserved name (D:\Data\nul) is a file's, as the platform looks device names up only in names
// without the prefix. The platform's other devices (volumes, pipes) are no names here.
DWORD ParseDevicePath(std::string_view rest, ParsedName *p) {
  if (HasDrive(rest) && rest.size() > 2 && rest[2] == '\\') {
    p->drive = UpperCase(rest[0]);
    return AddComponents(rest.substr(2), p, true, false);
  }
  std::size_t length = 0;
  const Device device = ReservedDevice(rest, &length);
  if (device == Device::kNone || length != rest.size()) return ERROR_INVALID_NAME;
  p->components.emplace_back(rest);
  p->device = device;
  return ERROR_SUCCESS;
}

// Any other name, shorter than MAX_PATH.
DWORD ParseOrdinary(std::string_view raw, CurrentDirectoryOf current, ParsedName *p) {
  std::string n(raw);
  for (char &c : n)
    if (c == '/') c = '\\';
  if (n.size() >= 2 && n[0] == '\\' && n[1] == '\\') {
    // \\.\, and \\?\ written with any '/': a device path, normalised like any name (only \\?\ spelled
    // exactly is taken as written).
    if (n.size() >= 3 && (n[2] == '.' || n[2] == '?') && (n.size() == 3 || n[3] == '\\'))
      return ParseDevicePath(std::string_view(n).substr(std::min<std::size_t>(n.size(), 4)), p);
    return ParseShare(std::string_view(n).substr(2), false, true, p);
  }
  if (HasDrive(n)) {
    std::string_view rest = std::string_view(n).substr(2);
    if (!rest.empty() && rest[0] == '\\') {
      p->drive = UpperCase(n[0]);
    } else {
      if (!current) return ERROR_INVALID_NAME;
      *p = current(UpperCase(n[0]) - 'A' + 1);  // D:name goes on from drive D's current directory
    }
    return AddComponents(rest, p, true, true);
  }
  if (!current) return ERROR_INVALID_NAME;
  *p = current(0);
  if (n[0] == '\\') p->components.clear();  // rooted: the root of the current drive or share
  return AddComponents(n, p, true, true);
}

}  // namespace

bool HasDriveLetter(std::string_view name) {
  return HasDrive(name);
}

char DriveLetterAsWritten(std::string_view n) {
  if (n.size() >= 4 && (n[0] == '\\' || n[0] == '/') && (n[1] == '\\' || n[1] == '/') &&
      (n[2] == '?' || n[2] == '.') && (n[3] == '\\' || n[3] == '/'))
    n.remove_prefix(4);
  return HasDrive(n) ? n[0] : 0;
}

void SplitLastComponent(std::string_view name, std::string_view *folder, std::string_view *last) {
  const bool literal = name.substr(0, kLiteralPrefix.size()) == kLiteralPrefix;
  std::size_t sep = name.find_last_of(literal ? "\\" : "\\/");
  if (sep == std::string_view::npos && name.size() >= 2 && name[1] == ':') sep = 1;
  if (sep == std::string_view::npos) {
    *folder = std::string_view();
    *last = name;
  } else {
    *folder = name.substr(0, sep + 1);
    *last = name.substr(sep + 1);
  }
}

std::string FullName(const ParsedName &p) {
  std::string name = p.drive ? std::string{p.drive, ':'} : "\\\\" + p.server + "\\" + p.share;
  if (p.components.empty()) return name + "\\";
  for (const std::string &c : p.components) name += "\\" + c;
  return name;
}

DWORD ParseName(const char *name, CurrentDirectoryOf current, ParsedName *p) {
  *p = ParsedName{};
  if (!name || !*name) return ERROR_PATH_NOT_FOUND;
  const std::string_view raw(name);
  // The layer's functions are the platform's ANSI ones: their names are shorter than MAX_PATH, \\?\ ones
  // too (only the platform's Unicode functions lift the limit for those).
  if (raw.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (raw.substr(0, kLiteralPrefix.size()) == kLiteralPrefix)
    return ParseLiteral(raw.substr(kLiteralPrefix.size()), p);
  if (DWORD code = ParseOrdinary(raw, current, p); code != ERROR_SUCCESS) return code;
  return FullName(*p).size() >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE : ERROR_SUCCESS;
}

DWORD ParseFullName(std::string_view name, ParsedName *p) {
  *p = ParsedName{};
  if (HasDrive(name) && (name.size() == 2 || name[2] == '\\')) {
    p->drive = UpperCase(name[0]);
    return AddComponents(name.substr(2), p, false, false);
  }
  if (name.size() > 2 && name[0] == '\\' && name[1] == '\\') return ParseShare(name.substr(2), false, false, p);
  return ERROR_INVALID_NAME;
}

bool IsVolumeRootName(std::string_view name) {
  // A name the fast path's recogniser accepts, with one final separator or none, has a component kept
  // as written: it names a folder below its root. Every other name is taken apart.
  if (name.size() > 3 && name.size() <= MAX_PATH) {
    char copy[MAX_PATH + 1];
    const std::size_t size = name.size() - (name.back() == '\\' ? 1 : 0);
    name.copy(copy, size);
    copy[size] = '\0';
    char components[MAX_PATH];
    std::size_t length = 0;
    if (PlainDriveName(copy, components, &length)) return false;
  }
  ParsedName p;
  return ParseName(std::string(name).c_str(), nullptr, &p) == ERROR_SUCCESS && p.components.empty();
}

std::string HostComponents(const ParsedName &p) {
  std::string host;
  for (const std::string &c : p.components) host += "/" + c;
  return host;
}

Device ReservedDevice(std::string_view component, std::size_t *length) {
  // The device's own letters first: they turn nearly every name away at once.
  if (component.size() < 3) return Device::kNone;
  char folded[3];
  for (std::size_t i = 0; i < 3; ++i) folded[i] = FoldCase(component[i]);
  const std::string_view stem(folded, 3);
  Device device = Device::kOther;
  std::size_t base = 3;
  if (stem == "nul") {
    device = Device::kNul;
  } else if (stem == "com" || stem == "lpt") {
    if (component.size() == 3 || component[3] < '1' || component[3] > '9') return Device::kNone;
    base = 4;
  } else if (stem != "con" && stem != "prn" && stem != "aux") {
    return Device::kNone;
  }
  // Only blanks may stand between the device's name and the extension or a final ':'.
  std::size_t i = base;
  while (i < component.size() && component[i] == ' ') ++i;
  if (i < component.size() && component[i] != '.' && component[i] != ':') return Device::kNone;
  if (length) *length = base;
  return device;
}

bool PlainDriveName(const char *name, char (&components)[MAX_PATH], std::size_t *length) {
  if (!name) return false;
  if (!IsLetter(name[0]) || name[1] != ':' || name[2] != '\\') return false;
  const std::size_t size = strnlen(name, MAX_PATH);
  if (size == MAX_PATH) return false;
  // The bytes that end a component or refuse the name.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special = kForbidden;
    for (unsigned char c : {'\\', '\0', '/'}) special[c] = true;
    return special;
  }();
  // The host form is "/" for the "X:\\" and each byte after it in turn, a separator as '/' but for a
  // doubled one: it is never longer than the name, which is shorter than MAX_PATH with its NUL.
  components[0] = '/';
  std::size_t out = 1;
  const char *at = name + 3;
  const char *start = at;
  for (;; ++at) {
    const char c = *at;
    if (!kSpecial[static_cast<unsigned char>(c)]) {
      components[out++] = c;
      continue;
    }
    if (c != '\\' && c != '\0') return false;  // '/', a wildcard, a forbidden byte or ':'
    const std::size_t n = static_cast<std::size_t>(at - start);
    // A separator doubled inside the name stands for one, as ParseName reads it.
    if (n == 0 && c == '\\') {
      start = at + 1;
      continue;
    }
    if (n == 0 || n > kMaxComponent) return false;
    // A final period or blank is normalised away, "." and ".." settled.
    if (at[-1] == '.' || at[-1] == ' ') return false;
    if (c == '\0') break;
    start = at + 1;
    components[out++] = '/';
  }
  const char *const last = start;
  if (ReservedDevice(std::string_view(last, static_cast<std::size_t>(at - last))) != Device::kNone)
    return false;
  components[out] = '\0';
  *length = out;
  return true;
}

void PlainFullName(const char *name, std::string_view components, std::string *full) {
  full->assign({UpperCase(name[0]), ':'});
  full->append(components);
  for (std::size_t i = 2; i < full->size(); ++i)
    if ((*full)[i] == '/') (*full)[i] = '\\';
}

}  // namespace win::posix
