// The sandbox's host-side folder and file access, the same on every host.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace tavtest {

std::string Sandbox::MakeDir(const std::string &relative) {
  // An absolute argument would replace root_ in this join, so the path must be relative to stay
  // inside the sandbox.
  fs::path dir = fs::path(root_) / relative;
  fs::create_directories(dir);
  return dir.string();
}

std::string Sandbox::MakeShare(const std::string &server, const std::string &share) {
  const fs::path serverDir = fs::path(prefix_) / "dosdevices" / "unc" / server;
  fs::create_directories(serverDir / share);
  servers_.push_back(serverDir.string());
  return (serverDir / share).string();
}

void Sandbox::RemoveShares() {
  std::error_code ignored;
  for (const std::string &server : servers_) {
    fs::remove_all(server, ignored);
    // And unc/ when nothing else is in it: under Wine a bare server name is a file that can be made
    // there once the folder exists, where the platform refuses the name.
    fs::remove(fs::path(server).parent_path(), ignored);
  }
}

std::string Sandbox::WriteFile(const std::string &hostPath, const std::string &content) {
  fs::create_directories(fs::path(hostPath).parent_path());
  // Binary mode keeps line endings exactly as given.
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return hostPath;
}

std::string Sandbox::ReadFile(const std::string &hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened yields an empty string, just like an empty file.
  all << in.rdbuf();
  return all.str();
}

}  // namespace tavtest
