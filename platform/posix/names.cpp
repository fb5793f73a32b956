// Windows names and host paths. A first, plain form: exact-case lookup only; the full resolver replaces it.
#include "platform/posix/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/errors.h"

namespace win::posix {
namespace {

void MakeDirs(const std::string &path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void EnsureLink(const std::string &link, const char *target) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0) symlink(target, link.c_str());
}

}  // namespace

std::string PrefixFolder() {
  std::string prefix;
  if (const char *env = std::getenv("TAVUTILS_PREFIX"); env && *env) {
    prefix = env;
  } else {
    const char *home = std::getenv("HOME");
    prefix = std::string(home && *home ? home : "/tmp") + "/.tavutils";
  }
  MakeDirs(prefix + "/dosdevices");
  MakeDirs(prefix + "/drive_c/WINDOWS/system32");
  EnsureLink(prefix + "/dosdevices/c:", "../drive_c");
  EnsureLink(prefix + "/dosdevices/z:", "/");
  return prefix;
}

DWORD ResolveName(const char *name, std::string *hostPath) {
  if (!name || !*name) return ERROR_PATH_NOT_FOUND;
  std::string n(name);
  if (n.rfind("\\\\?\\", 0) == 0) n.erase(0, 4);
  for (char &c : n)
    if (c == '\\') c = '/';
  if (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':') {
    char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
    std::string link = PrefixFolder() + "/dosdevices/" + drive + ":";
    struct stat st;
    if (stat(link.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
    std::string rest = n.substr(2);
    if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
    *hostPath = link + rest;
    return ERROR_SUCCESS;
  }
  if (n[0] == '/') {
    *hostPath = n;
    return ERROR_SUCCESS;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return ERROR_PATH_NOT_FOUND;
  *hostPath = std::string(cwd) + "/" + n;
  return ERROR_SUCCESS;
}

bool HostToWindowsName(const std::string &hostPath, std::string *name) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  *name = "Z:" + hostPath;
  for (char &c : *name)
    if (c == '/') c = '\\';
  return true;
}

}  // namespace win::posix
