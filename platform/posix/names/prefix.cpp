// The prefix folder that holds the emulated installation, and the host paths of its drives' links.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "text/case_fold.h"
#include "names/lookup.h"
#include "names/names.h"

namespace win::posix {
namespace {

constexpr std::string_view kPrefixVariable = "TAVUTILS_PREFIX=";
constexpr std::string_view kDevices = "/dosdevices";

void MakeDirs(const std::string &path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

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

// True when the kept entry is still the environment's (state mutex held). The places before it are
// checked to hold entries, so that an array that shrank is never read past its end.
bool KeptEntryHolds(const PrefixState &state) {
  char **const environment = environ;
  if (!state.environment || environment != state.environment) return false;
  if (std::find(environment, environment + state.slot, nullptr) != environment + state.slot) return false;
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
      MakeDirs(prefix + std::string(kDevices));
      MakeDirs(prefix + "/drive_c/WINDOWS/system32");
      EnsureLink(prefix + std::string(kDevices) + "/c:", "../drive_c");
      EnsureLink(prefix + std::string(kDevices) + "/z:", "/");
      state.ensured = std::move(prefix);
    }
  }
  use(std::string_view(state.ensured));
}

}  // namespace

std::string PrefixFolder() {
  std::string prefix;
  WithPrefixFolder([&](std::string_view folder) { prefix.assign(folder); });
  return prefix;
}

std::string DevicesFolder() {
  std::string devices;
  WithPrefixFolder([&](std::string_view folder) {
    devices.reserve(folder.size() + kDevices.size());
    devices.append(folder).append(kDevices);
  });
  return devices;
}

bool WriteDrivePath(char drive, std::string_view components, char *out, std::size_t size) {
  bool fits = false;
  WithPrefixFolder([&](std::string_view prefix) {
    const char link[] = {'/', FoldCase(drive), ':'};
    if (prefix.size() + kDevices.size() + sizeof link + components.size() >= size) return;
    char *at = std::copy(prefix.begin(), prefix.end(), out);
    at = std::copy(kDevices.begin(), kDevices.end(), at);
    at = std::copy(std::begin(link), std::end(link), at);
    at = std::copy(components.begin(), components.end(), at);
    *at = '\0';
    fits = true;
  });
  return fits;
}

}  // namespace win::posix
