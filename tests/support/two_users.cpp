/*
 * Gives a test root and nobody as two real users, without touching the machine's own folders. A
 * forked child enters a private mount namespace and runs the test body there as root. From that
 * body the suite's copy is started as nobody, so its files land in the fresh /tmp.
 */
#include "support/two_users.h"

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/program_copy.h"

namespace tavtest {
namespace {

// The suite's copy that nobody runs.
constexpr char kSuiteCopy[] = "/tmp/tavtest-suite/suite";

// Makes this process's mounts private and mounts fresh tmpfs folders on /tmp and root's home. False,
// with the reason on standard error, when it cannot.
bool EnterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    std::perror("unshare(CLONE_NEWNS)");
    return false;
  }
  // With shared propagation, the mounts below would also show up in the parent namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::perror("mount --make-rprivate /");
    return false;
  }
  const passwd *root = getpwuid(0);
  for (const char *folder : {"/tmp", root && root->pw_dir ? root->pw_dir : "/root"}) {
    if (mount("tmpfs", folder, "tmpfs", 0, "mode=1777") != 0) {
      std::perror(folder);
      return false;
    }
  }
  // The shared mount mode 1777 suits /tmp, but root's home must be closed to other users.
  chmod(root && root->pw_dir ? root->pw_dir : "/root", 0700);
  // An inherited TMPDIR could lead temporary files outside the fresh mounts.
  unsetenv("TMPDIR");
  return true;
}

}  // namespace

std::string WhyNoTwoUsers() {
  if (geteuid() != 0) return "the suite does not run as root";
  if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is missing";
  // Tried in a child, because unshare would otherwise change the suite's own mounts.
  const ChildResult probe = RunInChild([] { return EnterPrivateMounts() ? 0 : 1; });
  if (probe.exitCode != 0) return "no private mount namespace: " + probe.err;
  return std::string();
}

ChildResult InPrivateMounts(const std::function<int()> &body) {
  return RunInChild([&body] {
    if (!EnterPrivateMounts()) return 99;
    return body();
  });
}

ChildResult RunAsNobody(const std::string &role, const std::vector<std::string> &env,
                        const std::vector<std::string> &unset) {
  namespace fs = std::filesystem;
  if (!fs::exists(kSuiteCopy)) {
    CopySuiteTo(kSuiteCopy);
    // CopySuiteTo leaves access to the owner alone, so nobody needs these bits to reach and
    // execute the copy.
    chmod(fs::path(kSuiteCopy).parent_path().c_str(), 0755);
    chmod(kSuiteCopy, 0755);
  }
  std::vector<std::string> args = {"/usr/bin/env"};
  // env takes its options first, then assignments, then the command: env -u A ROLE=x B=y setpriv.
  for (const std::string &name : unset) args.insert(args.end(), {"-u", name});
  args.push_back(std::string(kProgramCopyRole) + "=" + role);
  args.insert(args.end(), env.begin(), env.end());
  const std::string id = std::to_string(kNobody);
  args.insert(args.end(),
              {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", kSuiteCopy});
  return RunProgram(args);
}

}  // namespace tavtest
