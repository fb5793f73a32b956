/*
 * Builds a throwaway prefix folder and points TAVUTILS_PREFIX at it for the object's lifetime. The
 * variable belongs to the whole process, so the constructor saves the old value and the destructor
 * restores it before deleting the tree. Drives are symbolic links inside that prefix.
 */
#include "support/sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tavtest {

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "tavtest.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
  root_ = pattern;
  prefix_ = root_ + "/prefix";
  fs::create_directories(prefix_);
  if (const char *old = std::getenv("TAVUTILS_PREFIX")) {
    hadPrefix_ = true;
    savedPrefix_ = old;
  }
  setenv("TAVUTILS_PREFIX", prefix_.c_str(), 1);
}

Sandbox::~Sandbox() {
  if (hadPrefix_)
    setenv("TAVUTILS_PREFIX", savedPrefix_.c_str(), 1);
  else
    unsetenv("TAVUTILS_PREFIX");
  RemoveShares();
  // Each entry gets its owner bits before the iterator steps on, so a closed folder is opened
  // before the walk descends into it.
  std::error_code ignored;
  // Read-only entries a test left behind must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                    ignored);
  fs::remove_all(root_, ignored);
}

void Sandbox::MapDrive(char letter, const std::string &hostDir) {
  fs::create_directories(hostDir);
  fs::path devices = fs::path(prefix_) / "dosdevices";
  fs::create_directories(devices);
  // Letter 'D' gives the link "d:".
  fs::path link = devices / (std::string(1, static_cast<char>(std::tolower(letter))) + ":");
  std::error_code ignored;
  // Removes only an earlier link, not its target; creating the new one would fail if the name
  // existed.
  fs::remove(link, ignored);
  fs::create_directory_symlink(hostDir, link);
}

}  // namespace tavtest
