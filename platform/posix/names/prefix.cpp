// The prefix folder that holds the emulated installation, and the host paths of its drives' links.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"
#include "names/lookup.h"
#include "names/names.h"

namespace win::posix {
namespace {

constexpr std::string_view kPrefixVariable = "TAVUTILS_PREFIX=";
constexpr std::string_view kDevices = "/dosdevices";

// The folders the layer makes are writable by their owner alone.
constexpr mode_t kFolderMode = 0755;

void MakeDirs(const std::string &path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), kFolderMode);
}

// A buffer for the reentrant password and group lookups.
std::vector<char> LookupBuffer() {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

// The home folder of this process's user, without HOME: its entry in the password database; empty when
// it has none.
std::string HomeOfUser() {
  std::vector<char> buffer = LookupBuffer();
  passwd entry, *found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::string();
  return found->pw_dir;
}

// True when the group `gid` is the private group of the user `uid`: that user's own group, with no other
// member, so that its write permission lets no one else in.
bool IsPrivateGroup(gid_t gid, uid_t uid) {
  std::vector<char> buffer = LookupBuffer();
  passwd user, *foundUser = nullptr;
  if (getpwuid_r(uid, &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser ||
      foundUser->pw_gid != gid)
    return false;
  const std::string name = foundUser->pw_name;
  group entry, *found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  for (char **member = found->gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

// The prefix's folders that must be this user's own, below the prefix folder itself.
constexpr const char *kOwnFolders[] = {"/dosdevices", "/drive_c", "/drive_c/WINDOWS"};

void EnsureLink(const std::string &link, const char *target) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0) symlink(target, link.c_str());
}

// The prefix folder's value and the links made in it. A plain name is resolved without taking it apart,
// so a lookup of TAVUTILS_PREFIX in the environment would be much of what resolving it costs: the value
// is kept with the entry it was read from instead. setenv, putenv and unsetenv each replace the array, or
// the entry at its place, or (a string given to putenv and edited) the entry's text, so the value still
// holds while all three are unchanged, and is looked up again as soon as one is not.
struct PrefixState {
  std::mutex mutex;
  char **environment = nullptr;   // the array the entry was found in; null: nothing kept
  std::size_t slot = 0;           // the entry's place in it
  const char *entry = nullptr;    // the entry, as the environment holds it
  std::string text;               // its text when it was read: "TAVUTILS_PREFIX=" and the value
  std::string ensured;            // the last prefix whose links were made; the value while one is kept
  DWORD refusal = ERROR_SUCCESS;  // why that prefix may not be worked through, or 0
};

PrefixState &Prefix() {
  static PrefixState *state = new PrefixState;  // never destroyed: names are resolved by exit handlers
  return *state;
}

// True when the kept entry is still the environment's (state mutex held). The places before it are
// checked to hold entries, so that an array that shrank is never read past its end.
bool KeptEntryHolds(const PrefixState &state) {
  char **const environment = environ;
  if (!state.environment || environment != state.environment) return false;
  if (std::find(environment, environment + state.slot, nullptr) != environment + state.slot) return false;
  return environment[state.slot] == state.entry && std::strcmp(state.entry, state.text.c_str()) == 0;
}

// Hands the prefix folder to `use` (a view valid during the call) with the reason it may not be worked
// through (or 0), creating its folders and links the first time the process uses it.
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
      // Never a folder of a shared temporary place, which another user could have made first.
      const char *home = std::getenv("HOME");
      prefix.assign(home && *home ? std::string(home) : HomeOfUser());
      if (!prefix.empty()) prefix.append("/.tavutils");
    }
    // Once per prefix and process: a drive link the user removes afterwards stays removed. Nothing is
    // made in a folder that is not this user's own, and such a prefix is refused as a whole; so is the
    // prefix of a user without a home.
    if (prefix.empty()) {
      state.ensured.clear();
      state.refusal = ERROR_ACCESS_DENIED;
    } else if (prefix != state.ensured) {
      state.refusal = ERROR_SUCCESS;
      MakeDirs(prefix);
      if (!IsOwnFolder(prefix)) state.refusal = ERROR_ACCESS_DENIED;
      for (const char *folder : kOwnFolders) {
        if (state.refusal) break;
        mkdir((prefix + folder).c_str(), kFolderMode);
        if (!IsOwnFolder(prefix + folder)) state.refusal = ERROR_ACCESS_DENIED;
      }
      if (!state.refusal) {
        mkdir((prefix + "/drive_c/WINDOWS/system32").c_str(), kFolderMode);
        EnsureLink(prefix + std::string(kDevices) + "/c:", "../drive_c");
        EnsureLink(prefix + std::string(kDevices) + "/z:", "/");
      }
      state.ensured = std::move(prefix);
    }
  }
  use(std::string_view(state.ensured), state.refusal);
}

}  // namespace

bool IsUsersOrRoots(const struct stat &st) {
  return st.st_uid == geteuid() || st.st_uid == 0;
}

bool IsOwnFolder(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // A link to a folder is judged by its own owner, then by the folder it leads to.
  if (S_ISLNK(st.st_mode) && (!IsUsersOrRoots(st) || stat(path.c_str(), &st) != 0)) return false;
  if (!S_ISDIR(st.st_mode) || !IsUsersOrRoots(st)) return false;
  if (st.st_mode & S_ISVTX) return true;
  if (st.st_mode & S_IWOTH) return false;
  return !(st.st_mode & S_IWGRP) || IsPrivateGroup(st.st_gid, st.st_uid);
}

std::string PrefixFolder() {
  std::string prefix;
  WithPrefixFolder([&](std::string_view folder, DWORD) { prefix.assign(folder); });
  return prefix;
}

DWORD UsablePrefixFolder(std::string *prefix) {
  DWORD refusal = ERROR_SUCCESS;
  WithPrefixFolder([&](std::string_view folder, DWORD why) {
    prefix->assign(folder);
    refusal = why;
  });
  return refusal;
}

std::string DevicesFolder() {
  std::string devices;
  WithPrefixFolder([&](std::string_view folder, DWORD refusal) {
    if (refusal) return;
    devices.reserve(folder.size() + kDevices.size());
    devices.append(folder).append(kDevices);
  });
  return devices;
}

DWORD WriteDrivePath(char drive, std::string_view components, char *out, std::size_t size) {
  DWORD code = ERROR_FILENAME_EXCED_RANGE;
  WithPrefixFolder([&](std::string_view prefix, DWORD refusal) {
    if ((code = refusal)) return;
    code = ERROR_FILENAME_EXCED_RANGE;
    const char link[] = {'/', FoldCase(drive), ':'};
    if (prefix.size() + kDevices.size() + sizeof link + components.size() >= size) return;
    char *at = std::copy(prefix.begin(), prefix.end(), out);
    at = std::copy(kDevices.begin(), kDevices.end(), at);
    at = std::copy(std::begin(link), std::end(link), at);
    at = std::copy(components.begin(), components.end(), at);
    *at = '\0';
    code = ERROR_SUCCESS;
  });
  return code;
}

}  // namespace win::posix
