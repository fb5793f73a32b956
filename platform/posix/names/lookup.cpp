// Host lookup of Windows names: a parsed name's volume root is its link in dosdevices/ (a share:
// dosdevices/unc/server/share), and its components are then looked up one by one, exactly first and
// then without regard to case, the way the platform's file system treats names. A name that needs no
// parsing and exists spelled as written is settled with one look at the disk: the one fast path.
// Also the way back, from a host path to the Windows name the platform would report.
#include "names/lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/case_fold.h"
#include "platform/posix/errors.h"
#include "names/parse.h"
#include "names/names.h"

namespace win::posix {
namespace {

bool IsDirectory(const std::string &host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

// The host path of a name PlainDriveName accepts, as it is spelled: its drive's link followed by its
// components (*given views them in *components, when asked for). ERROR_PATH_NOT_FOUND for any other
// name (nothing written), else what WriteDrivePath answers.
DWORD PlainExactPath(const char *name, char *host, std::size_t size, std::string_view *given,
                     char (*components)[MAX_PATH]) {
  char own[MAX_PATH];
  char (&parts)[MAX_PATH] = components ? *components : own;
  std::size_t length = 0;
  if (!PlainDriveName(name, parts, &length)) return ERROR_PATH_NOT_FOUND;
  if (given) *given = std::string_view(parts, length);
  return WriteDrivePath(name[0], std::string_view(parts, length), host, size);
}

}  // namespace

DWORD PlainExactPath(const char *name, char *hostPath, std::size_t size) {
  return PlainExactPath(name, hostPath, size, nullptr, nullptr);
}

namespace {

// The fast path: a name PlainDriveName accepts that exists spelled as written. Its host path is its
// drive's link followed by its components, which is what the lookup one by one would find, written into
// `host`; *given views the components in `components`. False when the name is no such name, or does not
// exist so (a path too long for the host exists for it no more than for this look).
bool ExistsAsSpelled(const char *name, char (&host)[PATH_MAX], char (&components)[MAX_PATH],
                     std::string_view *given) {
  struct stat st;
  return PlainExactPath(name, host, sizeof host, given, &components) == ERROR_SUCCESS && stat(host, &st) == 0;
}

// The fast path into *resolved; its full name is the one PlainFullName gives. False when the name does
// not exist spelled as written (then nothing is set).
bool SettleExactName(const char *name, ResolvedName *resolved, bool windows) {
  char host[PATH_MAX];
  char components[MAX_PATH];
  std::string_view given;
  if (!ExistsAsSpelled(name, host, components, &given)) return false;
  resolved->host = host;
  if (windows) PlainFullName(name, given, &resolved->windows);
  resolved->parentExists = true;
  resolved->exists = true;
  return true;
}

// The resolution without its fast path: the name taken apart and looked up component by component.
DWORD ResolveInFull(const char *name, ResolvedName *resolved) {
  ParsedName p;
  if (DWORD code = ParseWithCurrentDirectories(name, &p); code != ERROR_SUCCESS) return code;
  return LookUp(&p, resolved);
}

// Both forms of ResolveName; `windows`: the full Windows name is wanted too.
DWORD ResolveInto(const char *name, ResolvedName *resolved, bool windows) {
  *resolved = ResolvedName{};
  if (SettleExactName(name, resolved, windows)) return ERROR_SUCCESS;
  return ResolveInFull(name, resolved);
}

}  // namespace

DWORD VolumeRoot(ParsedName *p, std::string *host) {
  if (p->drive) {
    char link[PATH_MAX];
    if (const DWORD code = WriteDrivePath(p->drive, "", link, sizeof link))
      return code == ERROR_ACCESS_DENIED ? code : ERROR_PATH_NOT_FOUND;
    *host = link;
  } else {
    const std::string devices = DevicesFolder();
    if (devices.empty()) return ERROR_ACCESS_DENIED;
    const std::string shares = devices + "/unc";
    std::string server, share;
    if (!FindEntry(shares, p->server, &server) || !FindEntry(shares + "/" + server, p->share, &share))
      return ERROR_PATH_NOT_FOUND;
    p->server = server;
    p->share = share;
    *host = shares + "/" + server + "/" + share;
  }
  return IsDirectory(*host) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

namespace {

// A reserved device: it is one when the folder it is named in exists (a device of no folder, \\.\NUL,
// always is). The folder is looked up as any name is.
DWORD LookUpDevice(ParsedName *p, ResolvedName *r) {
  const std::string device = p->components.back();
  ParsedName folder = *p;
  folder.components.pop_back();
  folder.device = Device::kNone;
  folder.folder = true;
  if (p->drive || !p->server.empty()) {
    if (DWORD code = LookUp(&folder, r); code != ERROR_SUCCESS) return code;
    if (!r->exists) {  // no folder, so no device: a missing name as any other
      r->exists = r->parentExists = r->folder = false;
      r->host += "/" + device;
      r->windows = FullName(*p);
      return ERROR_SUCCESS;
    }
  }
  std::size_t length = 0;
  ReservedDevice(device, &length);
  *r = ResolvedName{};
  r->windows = "\\\\.\\" + device.substr(0, length);
  r->parentExists = true;
  r->device = p->device;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD LookUp(ParsedName *p, ResolvedName *r) {
  if (p->device != Device::kNone) return LookUpDevice(p, r);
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
  r->folder = p->folder && !p->components.empty();
  // A last component found in its folder proves the folder; a plain entry needs no further look.
  r->parentExists = p->components.empty() || found || IsDirectory(parent);
  struct stat st;
  r->exists = found && (plain || stat(r->host.c_str(), &st) == 0);
  // A name that ends in a separator names a folder: a file's name so written names nothing.
  if (p->folder && r->exists && !p->components.empty() && !IsDirectory(r->host)) return ERROR_INVALID_NAME;
  return ERROR_SUCCESS;
}

DWORD ResolveName(const char *name, ResolvedName *resolved) {
  return ResolveInto(name, resolved, true);
}

DWORD ResolveNameInFull(const char *name, ResolvedName *resolved) {
  *resolved = ResolvedName{};
  return ResolveInFull(name, resolved);
}

DWORD ResolveName(const char *name, std::string *hostPath) {
  // A name that exists as spelled goes straight into the caller's string, which keeps its room.
  char host[PATH_MAX];
  char components[MAX_PATH];
  if (ExistsAsSpelled(name, host, components, nullptr)) {
    hostPath->assign(host);
    return ERROR_SUCCESS;
  }
  ResolvedName r;
  const DWORD code = ResolveInFull(name, &r);
  if (code != ERROR_SUCCESS) return code;
  if (r.device != Device::kNone) return ERROR_FILE_NOT_FOUND;
  *hostPath = std::move(r.host);
  return ERROR_SUCCESS;
}

DWORD ExactHostPath(const char *name, char *hostPath, std::size_t size) {
  if (const DWORD plain = PlainExactPath(name, hostPath, size, nullptr, nullptr); plain != ERROR_PATH_NOT_FOUND)
    return plain;
  ParsedName p;
  if (DWORD code = ParseWithCurrentDirectories(name, &p); code != ERROR_SUCCESS) return code;
  if (p.device != Device::kNone) return ERROR_FILE_NOT_FOUND;
  // A name that ends in a separator is a folder's only if it leads to one, which an open does not prove.
  if (!p.drive || (p.folder && !p.components.empty())) return ERROR_PATH_NOT_FOUND;
  return WriteDrivePath(p.drive, HostComponents(p), hostPath, size);
}

namespace {

// Calls visit(devices, relative, link, volume) for each volume's link in dosdevices/ that exists: the
// drives in letter order (relative "d:", volume "D:"), then the shares under unc/ (relative
// "unc/server/share", volume "\\\\server\\share"). devices is an open descriptor of dosdevices/ (for
// lookups relative to it), link the link's full path.
template <typename Visit>
void ForEachVolume(Visit visit) {
  const std::string devices = DevicesFolder();
  if (devices.empty()) return;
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

namespace {

// What a folder looked like: whether it exists, its identity and the times of its last changes.
struct FolderStamp {
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {}, changed = {};
};

FolderStamp StampOf(std::string path) {
  FolderStamp stamp;
  stamp.path = std::move(path);
  struct stat st;
  if (stat(stamp.path.c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
  }
  return stamp;
}

bool SameTime(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Unchanged(const FolderStamp &stamp) {
  const FolderStamp now = StampOf(stamp.path);
  return now.exists == stamp.exists && now.device == stamp.device && now.inode == stamp.inode &&
         SameTime(now.modified, stamp.modified) && SameTime(now.changed, stamp.changed);
}

// A folder changed this many seconds or less before it was stamped may change again within the same
// tick of the file system's clock and keep its stamp: such a stamp is not trusted.
constexpr time_t kStampSettles = 1;

// The volumes' links as they were last listed (their paths relative to dosdevices/) and the identities
// of the folders they led to then, kept with the stamps of the folders that hold the links: dosdevices/,
// and unc/ with each server's folder in it where unc/ is there. A link added, removed or replaced changes its folder's stamp, and
// the links are then listed again. A folder that has not changed since the links were listed (a folder
// made, moved or renamed has) and led no link then leads none now, unless a link's target changed behind
// it (a link further along its way retargeted, a mount): such a folder is answered from the identities,
// any other by following every link again.
struct VolumeLinks {
  std::mutex mutex;
  std::string devices;  // the dosdevices/ they were listed in
  std::vector<FolderStamp> stamps;
  std::vector<std::string> links;
  std::vector<std::pair<dev_t, ino_t>> targets;
  time_t listed = 0;     // when, in seconds
  bool trusted = false;  // every stamp settled: the list holds while they are unchanged
};

VolumeLinks &KeptVolumeLinks() {
  static auto *links = new VolumeLinks;  // never destroyed: names are resolved by exit handlers
  return *links;
}

time_t Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Lists the links again (mutex held).
void ListVolumeLinks(VolumeLinks &kept, const std::string &devices) {
  kept.listed = Now();
  kept.devices = devices;
  kept.links.clear();
  kept.targets.clear();
  kept.stamps.clear();
  // A unc/ that is not there needs no stamp of its own: making it changes dosdevices/.
  kept.stamps.push_back(StampOf(devices));
  if (FolderStamp unc = StampOf(devices + "/unc"); unc.exists) kept.stamps.push_back(std::move(unc));
  if (DIR *servers = kept.stamps.size() > 1 ? opendir((devices + "/unc").c_str()) : nullptr) {
    while (const dirent *e = readdir(servers))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        kept.stamps.push_back(StampOf(devices + "/unc/" + e->d_name));
    closedir(servers);
  }
  ForEachVolume([&](int devicesFd, const std::string &relative, const std::string &link, const std::string &) {
    kept.links.push_back(link.substr(devices.size() + 1));
    struct stat root;
    if (fstatat(devicesFd, relative.c_str(), &root, 0) == 0) kept.targets.emplace_back(root.st_dev, root.st_ino);
  });
  kept.trusted = std::all_of(kept.stamps.begin(), kept.stamps.end(), [&](const FolderStamp &stamp) {
    return !stamp.exists || stamp.changed.tv_sec + kStampSettles < kept.listed;
  });
}

}  // namespace

bool MayBeVolumeRoot(int folder) {
  struct stat self;
  return fstat(folder, &self) != 0 || MayBeVolumeRoot(self);
}

bool MayBeVolumeRoot(const struct stat &self) {
  const std::string devices = DevicesFolder();
  if (devices.empty()) return false;  // a refused prefix has no volumes
  VolumeLinks &kept = KeptVolumeLinks();
  std::lock_guard<std::mutex> lock(kept.mutex);
  const bool listedNow = !kept.trusted || kept.devices != devices ||
                         !std::all_of(kept.stamps.begin(), kept.stamps.end(), Unchanged);
  if (listedNow) ListVolumeLinks(kept, devices);
  if (listedNow || (kept.trusted && self.st_ctim.tv_sec + kStampSettles < kept.listed))
    return std::find(kept.targets.begin(), kept.targets.end(), std::make_pair(self.st_dev, self.st_ino)) !=
           kept.targets.end();
  for (const std::string &link : kept.links) {
    struct stat root;
    if (stat((devices + "/" + link).c_str(), &root) == 0 && root.st_dev == self.st_dev &&
        root.st_ino == self.st_ino)
      return true;
  }
  return false;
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

}  // namespace win::posix
