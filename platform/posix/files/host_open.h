// The layer's one open of a host file by its Windows name: CreateFileA, the runtime's fopen and _sopen,
// CopyFileA and the profile engine all open through it, and it is the only code of the layer that creates
// or empties a host file.
#ifndef PLATFORM_POSIX_HOST_OPEN_H
#define PLATFORM_POSIX_HOST_OPEN_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/posix/types.h"

namespace win::posix {

// What an open asks for.
struct HostOpenRequest {
  bool reads = false;
  bool writes = false;
  bool deletes = false;  // the open takes delete access (DELETE)
  // The sharing granted to others: FILE_SHARE_READ, _WRITE, _DELETE bits.
  DWORD share = 0;
  // CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING.
  DWORD disposition = 0;
  bool append = false;    // every write goes to the end of the file
  bool readOnly = false;  // a file the open creates has the read-only attribute
  // An existing file with the hidden attribute is refused (ERROR_ACCESS_DENIED): what CreateFileA does
  // when it would replace one without being asked to keep the attribute.
  bool refuseHidden = false;
  // False when a symbolic link at the name's last component is itself what the open acts on
  // (FILE_FLAG_OPEN_REPARSE_POINT): the layer cannot read or write a link as a file, so such an open of
  // a link is refused (ERROR_ACCESS_DENIED), and whatever it leads to stays untouched.
  bool followsLink = true;
  // True for an open of an existing file by its name as spelled, case included
  // (FILE_FLAG_POSIX_SEMANTICS): a drive name with no entry of exactly that spelling is missing at once,
  // and no folder is read for a case variant.
  bool exactCase = false;
  // Set to have the share table's lock held in HostOpened::lock on success, so that the caller can hand
  // out a handle in the same step.
  bool holdLock = false;
  // True for an open that neither reads nor writes (a deletion's), by a caller that has just found a
  // plain file at the exact host path it passes (OpenHostFile's second form) and acts on the name itself
  // next: the opened file's status is then not asked again only to refuse a folder. A folder put there
  // meanwhile is refused by that next step (unlink refuses a folder) as the open would have refused it.
  bool seenPlainFile = false;
};

// What an open gives: on success the descriptor (closed by the caller) and its share ticket (released
// by the caller with ShareRelease). On failure fd is -1, code is the platform's last-error code and
// error the runtime's errno value for it (ErrnoFromError).
struct HostOpened {
  int fd = -1;
  std::uint64_t ticket = 0;
  bool existed = false;  // the file existed before the open
  // The opened file's size as its status gave it during the open (for ReadToEnd), or -1 when the open
  // did not ask for its status.
  std::int64_t size = -1;
  DWORD code = 0;
  int error = 0;
  std::unique_lock<std::mutex> lock;
};

// An open that OpenHostFile made, held for a scope: closed, and its share ticket released, when it goes.
struct HostFileHold {
  HostOpened opened;
  HostFileHold() = default;
  HostFileHold(const HostFileHold &) = delete;
  HostFileHold &operator=(const HostFileHold &) = delete;
  ~HostFileHold();
};

// Opens `name` as `request` says: the name is resolved (a name spelled as it stands on disk, for a
// file that exists, takes a single open and no lookup), a folder is refused, and so is a change to a
// read-only file, for every user, root included, as the platform does. An open that creates, writes or
// empties a file follows a symbolic link at the name's last component only when the link is this user's
// or root's own: a link someone else planted in a folder they share with this user leads nowhere
// (ERROR_ACCESS_DENIED), and the file is checked through the descriptor it is then written with. A
// refusal by the share table
// leaves the file as it was; the file is emptied only once the open is admitted. When `host` is given,
// it receives the host path whenever the name was resolved, also when the open then fails. A reserved
// device is never a host file: NUL opens the host's null device (outside the share table), and `host`
// is then empty (a device has no path to replace or remove); the other devices are absent
// (ERROR_FILE_NOT_FOUND). Returns false when the open fails (out->code, out->error).
bool OpenHostFile(const char *name, const HostOpenRequest &request, HostOpened *out,
                  std::string *host = nullptr);
// The same open by a caller that has just used the exact host path of `name` (UseExactHostPath) and
// found an entry there: `exact` is that path, which the open tries first, as it would have found it.
bool OpenHostFile(const char *name, const char *exact, const HostOpenRequest &request, HostOpened *out,
                  std::string *host = nullptr);

// The file a symbolic link at the last component of the host path `path` leads to, through every link
// that follows (each resolved against its own folder), whether that file exists or not: `path` itself
// when it is no link. A link is followed only when it is this user's or root's own, as OpenHostFile
// follows one: 0, or ERROR_ACCESS_DENIED for a link someone else made (ERROR_CANT_RESOLVE_FILENAME for a
// loop).
DWORD LinkedFile(const std::string &path, std::string *file);

// Opens the folder at the host path `folder` for the calls relative to it that a replace makes (its
// temporaries, the rename, the sync, the cleanup) and that the profile engine's lock makes on the file
// it replaces: for reading, so that it can also be synced, or, in a folder this user may search and
// write but not read, as a path alone, which the calls relative to it take as well (a sync of it then
// does nothing). The caller closes it. -1, errno set, when neither open succeeds.
int OpenTemporariesFolder(const std::string &folder);


// Creates a new, empty file in the folder open on `folder` (its host path `folderPath`, which names the
// failure), for a whole-file replace: 0, the descriptor (open for writing; 0666 less the umask), the
// file's name in the folder and its status, or the last-error code of the failure. The file is held with
// the layer's one lock (files/range_lock.h) for as long as the descriptor stays open, which is what tells
// a live temporary from one its writer left when it was killed, in any process, PID namespace or host.
// Its name is one of a few fixed ones for the folder (".~tavutils-N.tmp"), so that the cleanup looks for
// those names alone, never reads the folder, and so costs the same in a folder of any size. Every name is
// taken relative to `folder`: the kernel looks up one component, not the whole path again.
DWORD CreateTemporaryBeside(int folder, const std::string &folderPath, int *fd, std::string *name,
                            struct stat *status);

// Removes from the folder open on `folder` the temporaries that CreateTemporaryBeside made and nothing
// holds any more (a writer killed in the middle of a replace), so that they do not pile up. Only a plain
// file of this user's own under a temporary's name whose lock can be taken is removed: a live temporary,
// another user's file, a link or anything else is never touched.
void RemoveStaleTemporaries(int folder);
// The same for the folder of `target` (a host path), opened here.
void RemoveStaleTemporaries(const std::string &target);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_HOST_OPEN_H
