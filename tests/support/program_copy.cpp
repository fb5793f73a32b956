/*
 * Copies the running test executable to a host path and starts that copy with its job named in the
 * environment.
 */
#include "support/program_copy.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace tavtest {


void CopySuiteTo(const std::string &hostPath) {
  fs::create_directories(fs::path(hostPath).parent_path());
  // The link resolves to the running binary, whatever the current directory.
  fs::copy_file("/proc/self/exe", hostPath, fs::copy_options::overwrite_existing);
  fs::permissions(hostPath, fs::perms::owner_all);
}

ChildResult RunCopy(const std::string &hostPath, const std::string &role, std::vector<std::string> env) {
  env.push_back(std::string(kProgramCopyRole) + "=" + role);
  return RunProgram({hostPath}, env);
}

}  // namespace tavtest
