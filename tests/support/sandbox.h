// A private emulated Windows installation for one test: a fresh TAVUTILS_PREFIX in a temporary folder,
// removed again with everything in it, and drives mapped to temporary folders of the test's own.
#ifndef TESTS_SUPPORT_SANDBOX_H
#define TESTS_SUPPORT_SANDBOX_H

#include <string>
#include <vector>

namespace tavtest {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  // The temporary folder that holds the prefix and the test's own folders.
  const std::string &Root() const { return root_; }
  // The prefix folder (TAVUTILS_PREFIX while the sandbox lives).
  const std::string &Prefix() const { return prefix_; }
  // Creates a folder under Root() (with its parents) and returns its host path.
  std::string MakeDir(const std::string &relative);
  // Maps drive `letter` to `hostDir` (created when missing) through dosdevices/, as a user would.
  void MapDrive(char letter, const std::string &hostDir);
  // Writes `content` to a host file, creating its folders, and returns the path.
  std::string WriteFile(const std::string &hostPath, const std::string &content);
  static std::string ReadFile(const std::string &hostPath);
  // Creates the folder of share `share` on server `server` (dosdevices/unc/SERVER/SHARE of the prefix,
  // where an administrator mounts shares) and returns its host path. The server's folder, and unc/ when
  // it is then empty, go with the sandbox, also where the prefix outlives it (Wine's), so that no later
  // test meets this server.
  std::string MakeShare(const std::string &server, const std::string &share);

 private:
  void RemoveShares();

  std::string root_;
  std::string prefix_;
  std::string savedPrefix_;
  bool hadPrefix_ = false;
  // Windows: the drive letters MapDrive defined (removed again when the sandbox ends), and the current
  // directory to return to.
  std::string mappedDrives_;
  std::string savedDirectory_;
  // The server folders MakeShare made.
  std::vector<std::string> servers_;
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_SANDBOX_H
