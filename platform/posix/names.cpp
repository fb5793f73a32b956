// Windows names and host paths, and the current drive and directories.
//
// A name is taken apart into its volume (a drive letter, or a server and share) and its components;
// "." and ".." are settled on the components by name, so no name climbs out of its volume. The volume's
// root is its link in dosdevices/ (a share: dosdevices/unc/server/share), and the components are then
// looked up one by one, exactly first and then without regard to case, the way the platform's file
// system treats names. The current directory of each drive is kept as components too, so that a drive
// keeps the spelling it was entered with even where host links make two names meet.
#include "platform/posix/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "layer.h"
#include "platform/posix/errors.h"

namespace win::posix {
namespace {

// The longest component the platform's file systems take, in bytes.
constexpr std::size_t kMaxComponent = 255;
constexpr int kDriveCount = 26;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Byte-wise comparison that folds the ASCII letters only, as the names of the emulated file system do.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsDirectory(const std::string &host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirs(const std::string &path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void EnsureLink(const std::string &link, const char *target) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0) symlink(target, link.c_str());
}

// A name taken apart: its volume and its components below the volume's root.
struct Parsed {
  char drive = 0;             // 'A' to 'Z'; 0 for a share
  std::string server, share;  // the share's names when drive is 0
  std::vector<std::string> components;
};

std::string FullName(const Parsed &p) {
  std::string name = p.drive ? std::string{p.drive, ':'} : "\\\\" + p.server + "\\" + p.share;
  if (p.components.empty()) return name + "\\";
  for (const std::string &c : p.components) name += "\\" + c;
  return name;
}

// The platform's file systems name no file or folder with a wildcard: such a name is refused, never
// created on the host.
bool HasWildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

// Adds the components of `rest` ('\' separated) to `p`, settling "." and ".." by name.
DWORD AddComponents(std::string_view rest, Parsed *p) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view c = rest.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!p->components.empty()) p->components.pop_back();
      continue;
    }
    if (c.size() > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
    if (HasWildcard(c)) return ERROR_INVALID_NAME;
    p->components.emplace_back(c);
  }
  return ERROR_SUCCESS;
}

// Adds the components of the remainder of a \\?\ name, taken as written: only '\' separates, and there
// is nothing to settle, so a "." or ".." component (which the host would settle), an empty one and a '/'
// (which the host would take for a separator) are invalid. One trailing backslash is allowed.
DWORD AddLiteralComponents(std::string_view rest, Parsed *p) {
  if (rest.empty()) return ERROR_SUCCESS;
  if (rest[0] != '\\') return ERROR_INVALID_NAME;
  rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return ERROR_SUCCESS;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view c = rest.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string_view::npos)
      return ERROR_INVALID_NAME;
    if (c.size() > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
    if (HasWildcard(c)) return ERROR_INVALID_NAME;
    p->components.emplace_back(c);
  }
  return ERROR_SUCCESS;
}

// Takes "server\share\rest" apart into `p`; `literal` selects the rules for the rest.
DWORD ParseShare(std::string_view s, bool literal, Parsed *p) {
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
  return literal ? AddLiteralComponents(rest, p) : AddComponents(rest, p);
}

// ---- the current drive and directories (under stateMutex)

struct DirectoryState {
  std::string prefix;  // the prefix folder the table below belongs to
  bool known = false;  // the working directory below was set or seen by the layer
  dev_t dev = 0;
  ino_t ino = 0;
  int drive = 3;  // the current drive, 1 to 26; 0 when the current directory is on a share
  Parsed share;   // the current directory when drive is 0
  std::array<std::optional<std::vector<std::string>>, kDriveCount> dirs;  // per drive; unset: its root
};

std::mutex stateMutex;
DirectoryState state;

Parsed DriveParsed(int drive) {
  Parsed p;
  p.drive = static_cast<char>('A' + drive - 1);
  if (state.dirs[drive - 1]) p.components = *state.dirs[drive - 1];
  return p;
}

Parsed CurrentParsed() {
  return state.drive ? DriveParsed(state.drive) : state.share;
}

void RememberWorkingDirectory() {
  struct stat st;
  state.known = stat(".", &st) == 0;
  state.dev = st.st_dev;
  state.ino = st.st_ino;
}

DWORD ParseAbsolute(const std::string &name, Parsed *p);

void MakeCurrent(const Parsed &p) {
  if (p.drive) {
    state.drive = p.drive - 'A' + 1;
    state.dirs[state.drive - 1] = p.components;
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
  Parsed p;
  if (getcwd(cwd, sizeof cwd) && HostToWindowsName(cwd, &name) && ParseAbsolute(name, &p) == ERROR_SUCCESS)
    MakeCurrent(p);
  RememberWorkingDirectory();
}

// ---- parsing

DWORD ParseAbsolute(const std::string &name, Parsed *p) {
  *p = Parsed{};
  if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':' && (name.size() == 2 || name[2] == '\\')) {
    p->drive = Upper(name[0]);
    return AddComponents(std::string_view(name).substr(2), p);
  }
  if (name.size() > 2 && name[0] == '\\' && name[1] == '\\')
    return ParseShare(std::string_view(name).substr(2), false, p);
  return ERROR_INVALID_NAME;
}

// Takes any Windows name apart. Relative forms are completed from the table (stateMutex held).
DWORD Parse(const char *name, Parsed *p) {
  *p = Parsed{};
  if (!name || !*name) return ERROR_PATH_NOT_FOUND;
  std::string_view raw(name);
  if (raw.substr(0, 4) == "\\\\?\\") {
    std::string_view rest = raw.substr(4);
    if (rest.size() >= 4 && SameIgnoringCase(rest.substr(0, 4), "UNC\\"))
      return ParseShare(rest.substr(4), true, p);
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
      p->drive = Upper(rest[0]);
      return AddLiteralComponents(rest.substr(2), p);
    }
    return ERROR_INVALID_NAME;
  }
  if (raw.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  std::string n(raw);
  for (char &c : n)
    if (c == '/') c = '\\';
  if (n.size() >= 2 && n[0] == '\\' && n[1] == '\\') {
    // Device names (\\.\, and \\?\ written with '/') are not files of a drive or share.
    if (n.size() >= 3 && (n[2] == '.' || n[2] == '?') && (n.size() == 3 || n[3] == '\\'))
      return ERROR_INVALID_NAME;
    return ParseShare(std::string_view(n).substr(2), false, p);
  }
  if (n.size() >= 2 && IsLetter(n[0]) && n[1] == ':') {
    const int drive = Upper(n[0]) - 'A' + 1;
    std::string_view rest = std::string_view(n).substr(2);
    if (!rest.empty() && rest[0] == '\\') {
      p->drive = Upper(n[0]);
    } else {
      Sync();  // D:name goes on from drive D's current directory
      *p = DriveParsed(drive);
    }
    return AddComponents(rest, p);
  }
  Sync();
  *p = CurrentParsed();
  if (n[0] == '\\') p->components.clear();  // rooted: the root of the current drive or share
  return AddComponents(n, p);
}

// The host folder of the volume's root; a share's server and share take their spelling on disk.
DWORD VolumeRoot(Parsed *p, std::string *host);

// Finds `name` in folder `dir`: the entry of exactly that name, else the first entry in byte order that
// differs from it only in the case of letters. Returns false when there is none or dir cannot be read.
// *plain tells that the entry is known to be no symbolic link, so that it exists without following one.
bool FindEntry(const std::string &dir, const std::string &name, std::string *found, bool *plain = nullptr) {
  struct stat st;
  if (lstat((dir + "/" + name).c_str(), &st) == 0) {
    *found = name;
    if (plain) *plain = !S_ISLNK(st.st_mode);
    return true;
  }
  if (plain) *plain = false;
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (const dirent *e = readdir(d)) {
    if (!SameIgnoringCase(e->d_name, name)) continue;
    if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

DWORD VolumeRoot(Parsed *p, std::string *host) {
  const std::string devices = PrefixFolder() + "/dosdevices";
  if (p->drive) {
    *host = devices + "/" + Lower(p->drive) + ":";
  } else {
    std::string server, share;
    if (!FindEntry(devices + "/unc", p->server, &server) ||
        !FindEntry(devices + "/unc/" + server, p->share, &share))
      return ERROR_PATH_NOT_FOUND;
    p->server = server;
    p->share = share;
    *host = devices + "/unc/" + server + "/" + share;
  }
  return IsDirectory(*host) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// The host path of a drive name whose every component is spelled as on disk, as Lookup builds it then.
std::string ExactDrivePath(const Parsed &p) {
  std::string host = PrefixFolder() + "/dosdevices/" + Lower(p.drive) + ":";
  for (const std::string &c : p.components) host += "/" + c;
  return host;
}

// Looks the components of `p` up below its root (stateMutex held). `exactTried`: the caller has just
// found that the exact path does not exist.
DWORD Lookup(Parsed *p, ResolvedName *r, bool exactTried = false) {
  // A drive name that exists exactly as written (the common case) is settled with one look at the disk:
  // the path leads through every component by its exact name, which is what the lookup one by one would
  // find, and the whole name exists.
  if (p->drive && !p->components.empty() && !exactTried) {
    std::string exact = ExactDrivePath(*p);
    struct stat st;
    if (stat(exact.c_str(), &st) == 0) {
      r->host = std::move(exact);
      r->windows = FullName(*p);
      r->parentExists = true;
      r->exists = true;
      return ERROR_SUCCESS;
    }
  }
  if (DWORD code = VolumeRoot(p, &r->host); code != ERROR_SUCCESS) return code;
  bool found = true, plain = true;
  std::string parent = r->host;
  for (std::string &c : p->components) {
    parent = r->host;
    std::string entry;
    if (found && FindEntry(r->host, c, &entry, &plain))
      c = entry;
    else
      found = false;
    r->host += "/" + c;
  }
  r->windows = FullName(*p);
  // A last component found in its folder proves the folder; a plain entry needs no further look.
  r->parentExists = p->components.empty() || found || IsDirectory(parent);
  struct stat st;
  r->exists = found && (plain || stat(r->host.c_str(), &st) == 0);
  return ERROR_SUCCESS;
}

// True for a name of the form X:\a\b\c whose every component Parse keeps as written: none empty,
// none "." or "..", none longer than kMaxComponent or holding a wildcard, no '/' anywhere, no trailing
// '\', and the whole shorter than MAX_PATH. Such a name is its own full name (FullName gives it back, the
// drive letter in upper case), needs no current directory, and Parse would accept it. `tail` receives
// what follows the drive letter in host form (":/a/b/c", NUL-terminated), *tailLength its length.
bool PlainDriveName(const char *name, char (&tail)[MAX_PATH], std::size_t *tailLength) {
  if (!name) return false;
  if (!IsLetter(name[0]) || name[1] != ':' || name[2] != '\\') return false;
  tail[0] = ':';
  tail[1] = '/';
  // The bytes that end a component or refuse the name.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {'\\', '\0', '/', '*', '?'}) special[c] = true;
    return special;
  }();
  std::size_t start = 3, i = 3;
  for (;; ++i) {
    if (i >= MAX_PATH) return false;
    const char c = name[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) {
      tail[i - 1] = c;
      continue;
    }
    if (c == '\\' || c == '\0') {
      const std::size_t size = i - start;
      if (size == 0 || size > kMaxComponent) return false;
      if (name[start] == '.' && (size == 1 || (size == 2 && name[start + 1] == '.'))) return false;
      if (c == '\0') break;
      start = i + 1;
      tail[i - 1] = '/';
    } else {
      return false;  // '/', '*' or '?'
    }
  }
  tail[i - 1] = '\0';
  *tailLength = i - 1;
  return true;
}

DWORD ResolveLocked(const char *name, Parsed *p, ResolvedName *r, bool exactTried = false) {
  if (DWORD code = Parse(name, p); code != ERROR_SUCCESS) return code;
  const bool literal = std::string_view(name).substr(0, 4) == "\\\\?\\";
  if (!literal && FullName(*p).size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  return Lookup(p, r, exactTried);
}

}  // namespace

namespace {

// The prefix folder's value and the links made in it. Looking TAVUTILS_PREFIX up in the environment
// costs more than the rest of resolving a plain name, so the value is kept with the entry it was read
// from: setenv, putenv and unsetenv each replace the array, or the entry at its place, or (a string
// given to putenv and edited) the entry's text, so the value still holds while all three are unchanged,
// and is looked up again as soon as one is not.
struct PrefixState {
  std::mutex mutex;
  char **environment = nullptr;  // the array the entry was found in; null: nothing kept
  std::size_t slot = 0;          // the entry's place in it
  const char *entry = nullptr;   // the entry, as the environment holds it
  std::string text;              // its text when it was read: "TAVUTILS_PREFIX=" and the value
  std::string ensured;           // the last prefix whose links were made; the value while one is kept
};

PrefixState &Prefix() {
  static PrefixState *state = new PrefixState;  // never destroyed: names are resolved by exit handlers
  return *state;
}

constexpr std::string_view kPrefixVariable = "TAVUTILS_PREFIX=";

// True when the kept entry is still the environment's (state mutex held). The places before it are
// checked to hold entries, so that an array that shrank is never read past its end.
bool KeptEntryHolds(const PrefixState &state) {
  char **const environment = environ;
  if (!state.environment || environment != state.environment) return false;
  for (std::size_t i = 0; i < state.slot; ++i)
    if (!environment[i]) return false;
  return environment[state.slot] == state.entry && std::strcmp(state.entry, state.text.c_str()) == 0;
}

// Hands the prefix folder to `use` (a view valid during the call), creating its links the first time
// the process uses it.
template <typename Use>
void WithPrefixFolder(Use &&use) {
  PrefixState &state = Prefix();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!KeptEntryHolds(state)) {
    state.environment = nullptr;
    std::string prefix;
    if (const char *env = std::getenv("TAVUTILS_PREFIX"); env && *env) {
      prefix.assign(env);
      // Kept when the value lies in an entry of the array (it does, unless the array changes meanwhile).
      for (std::size_t i = 0; environ && environ[i]; ++i) {
        if (environ[i] + kPrefixVariable.size() != env) continue;
        state.environment = environ;
        state.slot = i;
        state.entry = environ[i];
        state.text = environ[i];
        break;
      }
    } else {
      const char *home = std::getenv("HOME");
      prefix.assign(home && *home ? home : "/tmp");
      prefix.append("/.tavutils");
    }
    // Once per prefix and process: a drive link the user removes afterwards stays removed.
    if (prefix != state.ensured) {
      MakeDirs(prefix + "/dosdevices");
      MakeDirs(prefix + "/drive_c/WINDOWS/system32");
      EnsureLink(prefix + "/dosdevices/c:", "../drive_c");
      EnsureLink(prefix + "/dosdevices/z:", "/");
      state.ensured = std::move(prefix);
    }
  }
  use(std::string_view(state.ensured));
}

// Appends the prefix folder to *out, with room for `reserve` more bytes.
void AppendPrefixFolder(std::string *out, std::size_t reserve = 0) {
  WithPrefixFolder([&](std::string_view prefix) {
    out->reserve(out->size() + prefix.size() + reserve);
    out->append(prefix);
  });
}

// Writes the host path of a name PlainDriveName accepts (drive letter `drive`, host form `tail`) into
// `out` (`size` bytes), as Parse and ExactDrivePath would give it: the drive's link followed by the
// name's components. False, nothing written, when the path and its NUL do not fit.
bool PlainDrivePath(char drive, const char *tail, std::size_t tailLength, char *out, std::size_t size) {
  constexpr std::string_view kDevices = "/dosdevices/";
  bool fits = false;
  WithPrefixFolder([&](std::string_view prefix) {
    if (prefix.size() + kDevices.size() + 1 + tailLength >= size) return;
    char *at = std::copy(prefix.begin(), prefix.end(), out);
    at = std::copy(kDevices.begin(), kDevices.end(), at);
    *at++ = Lower(drive);
    std::memcpy(at, tail, tailLength + 1);
    fits = true;
  });
  return fits;
}

// Both forms of ResolveName; `windows`: the full Windows name is wanted too.
DWORD ResolveInto(const char *name, ResolvedName *resolved, bool windows) {
  *resolved = ResolvedName{};
  char tail[MAX_PATH];
  std::size_t tailLength = 0;
  const bool plain = PlainDriveName(name, tail, &tailLength);
  char host[PATH_MAX];
  // A full name that exists spelled as written (the common case) is settled with one look at the disk,
  // as Lookup settles it, without taking the name apart: its full name is itself, the drive letter in
  // upper case. (A path too long for the host exists for it no more than for that look.)
  if (plain && PlainDrivePath(name[0], tail, tailLength, host, sizeof host)) {
    struct stat st;
    if (stat(host, &st) == 0) {
      resolved->host = host;
      if (windows) {
        resolved->windows = name;
        resolved->windows[0] = Upper(name[0]);
      }
      resolved->parentExists = true;
      resolved->exists = true;
      return ERROR_SUCCESS;
    }
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  Parsed p;
  return ResolveLocked(name, &p, resolved, plain);
}

}  // namespace

std::string PrefixFolder() {
  std::string prefix;
  AppendPrefixFolder(&prefix);
  return prefix;
}

DWORD ResolveName(const char *name, ResolvedName *resolved) {
  return ResolveInto(name, resolved, true);
}

DWORD ExactHostPath(const char *name, std::string *hostPath) {
  char tail[MAX_PATH];
  std::size_t tailLength = 0;
  // A name already full and settled (no current directory, no "." or "..", no separator but '\') is
  // its drive's link followed by its components; one too long for the host goes the long way below.
  char host[PATH_MAX];
  if (PlainDriveName(name, tail, &tailLength) &&
      PlainDrivePath(name[0], tail, tailLength, host, sizeof host)) {
    *hostPath = host;
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  Parsed p;
  if (DWORD code = Parse(name, &p); code != ERROR_SUCCESS) return code;
  const bool literal = std::string_view(name).substr(0, 4) == "\\\\?\\";
  if (!literal && FullName(p).size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (!p.drive) return ERROR_PATH_NOT_FOUND;
  *hostPath = ExactDrivePath(p);
  return ERROR_SUCCESS;
}

DWORD ExactHostPath(const char *name, char *hostPath, std::size_t size) {
  char tail[MAX_PATH];
  std::size_t tailLength = 0;
  if (PlainDriveName(name, tail, &tailLength))
    return PlainDrivePath(name[0], tail, tailLength, hostPath, size) ? ERROR_SUCCESS
                                                                     : ERROR_FILENAME_EXCED_RANGE;
  std::string path;
  if (DWORD code = ExactHostPath(name, &path); code != ERROR_SUCCESS) return code;
  if (path.size() >= size) return ERROR_FILENAME_EXCED_RANGE;
  std::memcpy(hostPath, path.c_str(), path.size() + 1);
  return ERROR_SUCCESS;
}

DWORD ResolveName(const char *name, std::string *hostPath) {
  ResolvedName r;
  const DWORD code = ResolveInto(name, &r, false);
  if (code == ERROR_SUCCESS) *hostPath = std::move(r.host);
  return code;
}

namespace {

// Calls visit(devices, relative, link, volume) for each volume's link in dosdevices/ that exists: the
// drives in letter order (relative "d:", volume "D:"), then the shares under unc/ (relative
// "unc/server/share", volume "\\\\server\\share"). devices is an open descriptor of dosdevices/ (for
// lookups relative to it), link the link's full path.
template <typename Visit>
void ForEachVolume(Visit visit) {
  const std::string devices = PrefixFolder() + "/dosdevices";
  // Lookups go relative to dosdevices/ while it is open; a dosdevices/ that cannot be listed still has
  // its shares looked for by path.
  DIR *d = opendir(devices.c_str());
  const int devicesFd = d ? dirfd(d) : AT_FDCWD;
  auto at = [&](const std::string &relative) { return d ? relative : devices + "/" + relative; };
  // Only the links that exist are followed, in letter order.
  std::array<bool, kDriveCount> linked{};
  while (const dirent *e = d ? readdir(d) : nullptr)
    if (e->d_name[0] >= 'a' && e->d_name[0] <= 'z' && e->d_name[1] == ':' && e->d_name[2] == '\0')
      linked[e->d_name[0] - 'a'] = true;
  for (int i = 0; i < kDriveCount; ++i) {
    if (!linked[i]) continue;
    const std::string relative{static_cast<char>('a' + i), ':'};
    visit(devicesFd, relative, devices + "/" + relative, std::string{static_cast<char>('A' + i), ':'});
  }
  const int uncFd = openat(devicesFd, at("unc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR *servers = uncFd >= 0 ? fdopendir(uncFd) : nullptr) {
    while (const dirent *s = readdir(servers)) {
      if (!std::strcmp(s->d_name, ".") || !std::strcmp(s->d_name, "..")) continue;
      const std::string server = std::string("unc/") + s->d_name;
      if (DIR *shares = opendir((devices + "/" + server).c_str())) {
        while (const dirent *sh = readdir(shares))
          if (std::strcmp(sh->d_name, ".") && std::strcmp(sh->d_name, "..")) {
            const std::string relative = server + "/" + sh->d_name;
            visit(devicesFd, at(relative), devices + "/" + relative,
                  std::string("\\\\") + s->d_name + "\\" + sh->d_name);
          }
        closedir(shares);
      }
    }
    closedir(servers);
  } else if (uncFd >= 0) {
    close(uncFd);
  }
  if (d) closedir(d);
}

}  // namespace

bool MayBeVolumeRoot(int folder) {
  struct stat self;
  if (fstat(folder, &self) != 0) return true;
  bool reached = false;
  ForEachVolume([&](int devices, const std::string &relative, const std::string &, const std::string &) {
    struct stat root;
    if (!reached && fstatat(devices, relative.c_str(), &root, 0) == 0)
      reached = root.st_dev == self.st_dev && root.st_ino == self.st_ino;
  });
  return reached;
}

bool HostToWindowsName(const std::string &hostPath, std::string *name) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  char real[PATH_MAX];
  const std::string path = realpath(hostPath.c_str(), real) ? std::string(real) : hostPath;
  std::string bestRoot, bestVolume;
  ForEachVolume([&](int, const std::string &, const std::string &link, std::string volume) {
    char target[PATH_MAX];
    if (!realpath(link.c_str(), target)) return;
    const std::string root = target;
    const bool contains =
        root == "/" || path == root ||
        (path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/');
    // The most specific root wins; among equals the first seen (drives in letter order, then shares).
    if (contains && (bestVolume.empty() || root.size() > bestRoot.size())) {
      bestRoot = root;
      bestVolume = std::move(volume);
    }
  });
  if (bestVolume.empty()) return false;
  std::string rest =
      bestRoot == "/" ? path.substr(1) : path.substr(std::min(path.size(), bestRoot.size() + 1));
  for (char &c : rest)
    if (c == '/') c = '\\';
  *name = bestVolume + "\\" + rest;
  return true;
}

std::string CurrentDirectory() {
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  return FullName(CurrentParsed());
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
  Parsed p = DriveParsed(drive);
  std::string root;
  if (VolumeRoot(&p, &root) != ERROR_SUCCESS) return ERROR_INVALID_DRIVE;
  *directory = FullName(p);
  return ERROR_SUCCESS;
}

DWORD SelectDrive(int drive) {
  if (drive < 1 || drive > kDriveCount) return ERROR_INVALID_DRIVE;
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  Parsed p = DriveParsed(drive);
  ResolvedName r;
  if (Lookup(&p, &r) != ERROR_SUCCESS || !r.exists || chdir(r.host.c_str()) != 0) return ERROR_INVALID_DRIVE;
  MakeCurrent(p);
  RememberWorkingDirectory();
  return ERROR_SUCCESS;
}

DWORD ChangeDirectory(const char *name) {
  std::lock_guard<std::mutex> lock(stateMutex);
  Sync();
  Parsed p;
  ResolvedName r;
  if (DWORD code = ResolveLocked(name, &p, &r); code != ERROR_SUCCESS) return code;
  if (!r.exists) return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (!IsDirectory(r.host)) return ERROR_DIRECTORY;
  if (chdir(r.host.c_str()) != 0) return ErrorFromErrno(errno);
  MakeCurrent(p);
  RememberWorkingDirectory();
  return ERROR_SUCCESS;
}

}  // namespace win::posix
