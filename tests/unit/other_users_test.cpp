// The library between two real users, root and nobody, on one machine: a user's prefix is that user's
// own, and nothing one user plants in a folder the other works in leads the other's writes elsewhere.
// Each test runs in a mount namespace of its own, with a fresh /tmp and a fresh home for root
// (support/two_users.h); nobody's steps are this suite run through setpriv. Skipped where the suite does
// not run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/program_copy.h"
#include "support/sandbox.h"
#include "support/sentinel.h"
#include "support/two_users.h"
#include "system/hooks.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

// 5 July 2001, 09:04:07 UTC: the logs of that month end in "-07.2001.log".
constexpr long long kJuly5 = 994323847;

using tavtest::PathBuffer;

void MakeFolders(const std::string &path) {
  std::error_code ignored;
  fs::create_directories(path, ignored);
}

// nobody's jobs, as this suite run for TAVTEST_PROGRAM_ROLE; each ends with 0 when it did what it was
// asked.
int ActAsNobody(const std::string &role) {
  const char *target = std::getenv("TAVTEST_TARGET");
  const char *at = std::getenv("TAVTEST_AT");
  if (role == "plant-link") return symlink(target, at) == 0 ? 0 : 1;
  if (role == "plant-prefix") {
    // What another user can make of the shared temporary folder before root's first call: a prefix of
    // its own, whose Windows directory holds a link to a file of root's.
    MakeFolders("/tmp/.tavutils/drive_c/WINDOWS");
    return symlink(target, "/tmp/.tavutils/drive_c/WINDOWS/app.ini") == 0 ? 0 : 1;
  }
  if (role == "hold-locks") {
    // Every lock a reader can take on the file TAVTEST_AT and on its folder, held from the moment
    // TAVTEST_MARK is made until TAVTEST_RELEASE appears (a minute at most).
    const int file = open(at, O_RDONLY | O_CLOEXEC);
    const int folder = open(fs::path(at).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0 || folder < 0 || flock(file, LOCK_EX) != 0 || flock(folder, LOCK_EX) != 0) return 2;
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    if (fcntl(file, F_OFD_SETLK, &range) != 0) return 3;
    std::fclose(std::fopen(std::getenv("TAVTEST_MARK"), "w"));
    for (int wait = 0; wait < 6000 && access(std::getenv("TAVTEST_RELEASE"), F_OK) != 0; ++wait)
      usleep(10000);
    return 0;
  }
  if (role == "copy") {
    // CopyFileA of TAVTEST_TARGET (a host path, as Z:) onto the existing file D:\app.ini, drive D: at
    // TAVTEST_DRIVE.
    char system[TAVUTILS_PATH_SIZE];
    win::GetSystemDirectoryA(system, sizeof system);  // the prefix, made
    const std::string prefix = std::getenv("TAVUTILS_PREFIX");
    if (symlink(std::getenv("TAVTEST_DRIVE"), (prefix + "/dosdevices/d:").c_str()) != 0) return 5;
    const std::string from = std::string("Z:") + target;
    return win::CopyFileA(from.c_str(), "D:\\app.ini", 0) ? 0 : 2;
  }
  if (role == "profile") {
    // A write and a read back of the profile file TAVTEST_AT, through the library, with drive D: at
    // TAVTEST_DRIVE when it is given.
    if (const char *drive = std::getenv("TAVTEST_DRIVE")) {
      char system[TAVUTILS_PATH_SIZE];
      win::GetSystemDirectoryA(system, sizeof system);  // the prefix, made
      std::string prefix = std::getenv("TAVUTILS_PREFIX");
      if (symlink(drive, (prefix + "/dosdevices/d:").c_str()) != 0) return 5;
    }
    PathBuffer write(at), read(at);
    char value[TAVUTILS_PATH_SIZE] = "";
    if (WriteUserProfile("S", "nobody", "yes", write.bytes) != 0) return 2;
    if (GetUserProfile("S", "nobody", value, "?", read.bytes) != 0) return 3;
    return std::strcmp(value, "yes") == 0 ? 0 : 4;
  }
  return 100;
}

// root's job as a program of the program folder it is copied to: one log line at a fixed clock.
int ActAsLoggingProgram() {
  win::posix::SetFixedClock(kJuly5);
  return WriteLog("root was here") == 0 ? 0 : 1;
}

const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole())
    std::exit(std::strcmp(role, "log") == 0 ? ActAsLoggingProgram() : ActAsNobody(role));
  return 0;
}();

std::string Contents(const std::string &path) {
  return tavtest::Sandbox::ReadFile(path);
}

// A file only root may read or write, in a folder only root may enter.
std::string RootOnlyFile(const std::string &path, const std::string &content) {
  MakeFolders(fs::path(path).parent_path());
  chmod(fs::path(path).parent_path().c_str(), 0700);
  if (FILE *f = std::fopen(path.c_str(), "w")) {
    std::fputs(content.c_str(), f);
    std::fclose(f);
  }
  chmod(path.c_str(), 0600);
  return path;
}

TEST(OtherUsers, WithoutHomeThePrefixIsTheUsersOwnNeverASharedTemporaryFolder) {
  // nobody, without HOME, makes /tmp/.tavutils first, with a link in its Windows directory to a file of
  // root's. root's call without HOME then uses root's home from the password database: the file of
  // root's keeps its bytes, and the profile is written in root's own prefix.
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    const std::string secret = RootOnlyFile("/tmp/root-only/app.ini", "secret\n");
    const tavtest::ChildResult planted =
        tavtest::RunAsNobody("plant-prefix", {"TAVTEST_TARGET=" + secret}, {"HOME", "TAVUTILS_PREFIX"});
    TAVTEST_CHECK_IN_CHILD(planted.exitCode == 0);
    unsetenv("HOME");
    unsetenv("TAVUTILS_PREFIX");
    PathBuffer file("app.ini");
    TAVTEST_CHECK_IN_CHILD(WriteUserProfile("S", "k", "root", file.bytes) == 0);
    TAVTEST_CHECK_IN_CHILD(Contents(secret) == "secret\n");
    TAVTEST_CHECK_IN_CHILD(Contents("/root/.tavutils/drive_c/WINDOWS/app.ini") == "[S]\r\nk=root\r\n");
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, AFolderOfAnotherUserOrOpenToOthersWritesIsNotWrittenThrough) {
  // root is given a prefix that is not root's own, or whose Windows directory or lock folder others may
  // write: its profile write is refused with ERROR_ACCESS_DENIED and changes nothing there. A folder
  // others may write under the sticky rule, and one of root's own, are used. After root's refused run,
  // the prefix's owner still reads and writes its profile.
  TAVTEST_NEED_TWO_USERS();
  struct Case {
    const char *what;
    bool nobodysPrefix;  // the prefix is nobody's, made by nobody's own call
    const char *opened;  // a folder of the prefix opened to everyone's writes ("" none)
    unsigned mode;       // and its mode
    bool written;        // root's write is carried out
  };
  const Case cases[] = {
      {"nobody's prefix", true, "", 0, false},
      {"a Windows directory everyone may write", false, "drive_c/WINDOWS", 0777, false},
      {"a prefix group nogroup may write", false, "", 0775, false},
      {"a lock folder everyone may write", false, "locks", 0777, false},
      {"a Windows directory under the sticky rule", false, "drive_c/WINDOWS", 01777, true},
      {"root's own prefix", false, "", 0755, true},
  };
  for (const Case &c : cases) {
    const tavtest::ChildResult run = tavtest::InPrivateMounts([&c] {
      const std::string prefix = "/tmp/prefix";
      if (c.nobodysPrefix) {
        MakeFolders("/tmp/nobody");
        chown("/tmp/nobody", tavtest::kNobody, tavtest::kNobody);
        const tavtest::ChildResult made =
            tavtest::RunAsNobody("profile", {"TAVUTILS_PREFIX=/tmp/nobody/prefix", "TAVTEST_AT=app.ini"});
        TAVTEST_CHECK_IN_CHILD(made.exitCode == 0);
        TAVTEST_CHECK_IN_CHILD(rename("/tmp/nobody/prefix", prefix.c_str()) == 0);
      } else {
        for (const char *folder : {"/drive_c/WINDOWS/system32", "/dosdevices", "/locks"})
          MakeFolders(prefix + folder);
        // Its group is nogroup, of which nobody is a member: no private group of root's.
        chown((prefix + "/" + c.opened).c_str(), 0, tavtest::kNobody);
        chmod((prefix + "/" + c.opened).c_str(), c.mode);
      }
      setenv("TAVUTILS_PREFIX", prefix.c_str(), 1);
      const std::string ini = prefix + "/drive_c/WINDOWS/app.ini";
      const std::string before = fs::exists(ini) ? Contents(ini) : "";
      win::SetLastError(0);
      PathBuffer file("app.ini");
      const bool written = WriteUserProfile("S", "k", "root", file.bytes) == 0;
      const win::DWORD error = win::GetLastError();
      TAVTEST_CHECK_IN_CHILD(written == c.written);
      if (!c.written) {
        TAVTEST_CHECK_IN_CHILD(error == win::ERROR_ACCESS_DENIED);
        TAVTEST_CHECK_IN_CHILD((fs::exists(ini) ? Contents(ini) : "") == before);
      }
      if (c.nobodysPrefix) {
        const tavtest::ChildResult again =
            tavtest::RunAsNobody("profile", {"TAVUTILS_PREFIX=" + prefix, "TAVTEST_AT=app.ini"});
        TAVTEST_CHECK_IN_CHILD(again.exitCode == 0);
      }
      return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err;
  }
}

TEST(OtherUsers, ALinkPlantedInASharedProgramFolderLeadsNoLogLineElsewhere) {
  // The program folder is root's and group nogroup's, 2775, as a package makes it for the group lp.
  // nobody, a member, links this month's log name to a file of root's; root's WriteLog then refuses the
  // link, and the file keeps its bytes.
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    const std::string secret = RootOnlyFile("/tmp/root-only/secret", "secret\n");
    MakeFolders("/tmp/sandbox");
    tavtest::Sandbox sandbox;  // a prefix of root's for the program's calls
    const std::string folder = "/tmp/app";
    tavtest::CopySuiteTo(folder + "/tool");
    chown(folder.c_str(), 0, tavtest::kNobody);
    chmod(folder.c_str(), 02775);
    const std::string log = folder + "/tool-07.2001.log";
    const tavtest::ChildResult planted =
        tavtest::RunAsNobody("plant-link", {"TAVTEST_TARGET=" + secret, "TAVTEST_AT=" + log});
    TAVTEST_CHECK_IN_CHILD(planted.exitCode == 0);
    const tavtest::ChildResult logged = tavtest::RunCopy(folder + "/tool", "log", {"TZ=UTC0"});
    TAVTEST_CHECK_IN_CHILD(logged.exitCode == 1);
    TAVTEST_CHECK_IN_CHILD(Contents(secret) == "secret\n");
    TAVTEST_CHECK_IN_CHILD(fs::is_symlink(log));
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, ALinkOfRootsOwnLeadsThroughNoLinkPlantedBehindIt) {
  // root's own link names this month's log after a file in the shared program folder; nobody, a member
  // of its group, plants that file as a link to a file of root's. root's WriteLog trusts its own link,
  // but not the planted one behind it: it refuses, and the file keeps its bytes.
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    const std::string secret = RootOnlyFile("/tmp/root-only/secret", "secret\n");
    MakeFolders("/tmp/sandbox");
    tavtest::Sandbox sandbox;
    const std::string folder = "/tmp/app";
    tavtest::CopySuiteTo(folder + "/tool");
    chown(folder.c_str(), 0, tavtest::kNobody);
    chmod(folder.c_str(), 02775);
    const std::string log = folder + "/tool-07.2001.log";
    TAVTEST_CHECK_IN_CHILD(symlink("current.log", log.c_str()) == 0);
    const tavtest::ChildResult planted = tavtest::RunAsNobody(
        "plant-link", {"TAVTEST_TARGET=" + secret, "TAVTEST_AT=" + folder + "/current.log"});
    TAVTEST_CHECK_IN_CHILD(planted.exitCode == 0);
    const tavtest::ChildResult logged = tavtest::RunCopy(folder + "/tool", "log", {"TZ=UTC0"});
    TAVTEST_CHECK_IN_CHILD(logged.exitCode == 1);
    TAVTEST_CHECK_IN_CHILD(Contents(secret) == "secret\n");
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, AReaderHoldingLocksMakesWritersFailInBoundedTimeNeverWait) {
  // nobody may only read root's profile file, root's log and their folders, and holds every lock a
  // reader can take on them. root's profile write and log line then fail with the platform's lock
  // violation within a bounded time, instead of waiting for as long as nobody likes.
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    tavtest::Sandbox sandbox;
    sandbox.MapDrive('d', "/tmp/shared");
    chmod("/tmp/shared", 0755);
    const std::string ini = sandbox.WriteFile("/tmp/shared/app.ini", "[S]\r\nk=1\r\n");
    const std::string folder = "/tmp/app";
    tavtest::CopySuiteTo(folder + "/tool");
    chmod(folder.c_str(), 0755);
    const std::string log = sandbox.WriteFile(folder + "/tool-07.2001.log", "");
    chmod(log.c_str(), 0644);
    std::vector<pid_t> holders;
    const std::string release = "/tmp/released";
    for (const std::string &held : {ini, log}) {
      const std::string mark = "/tmp/held-" + std::to_string(holders.size());
      const pid_t holder = fork();
      if (holder == 0)
        _exit(tavtest::RunAsNobody(
                  "hold-locks", {"TAVTEST_AT=" + held, "TAVTEST_MARK=" + mark, "TAVTEST_RELEASE=" + release})
                  .exitCode);
      holders.push_back(holder);
      for (int wait = 0; wait < 2000 && !fs::exists(mark); ++wait) usleep(5000);
      TAVTEST_CHECK_IN_CHILD(fs::exists(mark));
    }
    const auto start = std::chrono::steady_clock::now();
    const tavtest::ChildResult profile = tavtest::RunInChild([] {
      alarm(60);
      const bool written = win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini");
      return !written && win::GetLastError() == win::ERROR_LOCK_VIOLATION ? 0 : 1;
    });
    const tavtest::ChildResult logged = tavtest::RunProgram(
        {folder + "/tool"}, {std::string(tavtest::kProgramCopyRole) + "=log", "TZ=UTC0"}, 60);
    const auto took = std::chrono::steady_clock::now() - start;
    std::fclose(std::fopen(release.c_str(), "w"));
    for (pid_t holder : holders) waitpid(holder, nullptr, 0);
    TAVTEST_CHECK_IN_CHILD(profile.signal == 0 && profile.exitCode == 0);
    TAVTEST_CHECK_IN_CHILD(logged.signal == 0 && logged.exitCode == 1);
    TAVTEST_CHECK_IN_CHILD(took < std::chrono::seconds(30));
    TAVTEST_CHECK_IN_CHILD(Contents(ini) == "[S]\r\nk=1\r\n");
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, AFileTheUserMayWriteInAFolderItMayNotIsWrittenWhereItStands) {
  // nobody's own profile file lies in a folder of root's that nobody may not write: the write is made in
  // the file itself, which keeps its inode, as the platform writes it.
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    MakeFolders("/tmp/fixed");
    chmod("/tmp/fixed", 0755);
    const std::string ini = "/tmp/fixed/app.ini";
    std::fclose(std::fopen(ini.c_str(), "w"));
    chown(ini.c_str(), tavtest::kNobody, tavtest::kNobody);
    struct stat before, after;
    stat(ini.c_str(), &before);
    MakeFolders("/tmp/nobody");
    chown("/tmp/nobody", tavtest::kNobody, tavtest::kNobody);
    const tavtest::ChildResult wrote = tavtest::RunAsNobody(
        "profile",
        {"TAVUTILS_PREFIX=/tmp/nobody/prefix", "TAVTEST_DRIVE=/tmp/fixed", "TAVTEST_AT=D:\\app.ini"});
    TAVTEST_CHECK_IN_CHILD(wrote.exitCode == 0);
    TAVTEST_CHECK_IN_CHILD(Contents(ini) == "[S]\r\nnobody=yes\r\n");
    stat(ini.c_str(), &after);
    TAVTEST_CHECK_IN_CHILD(after.st_ino == before.st_ino && after.st_uid == tavtest::kNobody);
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, AFolderTheUserMayWriteButNotListTakesAWholeReplaceAndLosesItsStaleTemporary) {
  // nobody's folder that nobody may enter and write but not list: a copy onto a file there replaces it
  // whole, and removes a killed writer's temporary there, as in any other folder (only the sync of the
  // folder is not possible).
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    MakeFolders("/tmp/nobody");
    chown("/tmp/nobody", tavtest::kNobody, tavtest::kNobody);
    MakeFolders("/tmp/blind");
    const std::string ini = "/tmp/blind/app.ini", stale = "/tmp/blind/.~tavutils-1.tmp";
    const std::string source = "/tmp/nobody/source.ini";
    for (const std::string &path : {ini, stale, source}) {
      if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fputs(path == source ? "[S]\r\nnew=1\r\n" : "old", f);
        std::fclose(f);
      }
      chown(path.c_str(), tavtest::kNobody, tavtest::kNobody);
    }
    chown("/tmp/blind", tavtest::kNobody, tavtest::kNobody);
    chmod("/tmp/blind", 0300);
    struct stat before, after;
    stat(ini.c_str(), &before);
    const tavtest::ChildResult copied = tavtest::RunAsNobody(
        "copy",
        {"TAVUTILS_PREFIX=/tmp/nobody/prefix", "TAVTEST_DRIVE=/tmp/blind", "TAVTEST_TARGET=" + source});
    TAVTEST_CHECK_IN_CHILD(copied.exitCode == 0);
    TAVTEST_CHECK_IN_CHILD(Contents(ini) == "[S]\r\nnew=1\r\n");
    stat(ini.c_str(), &after);
    TAVTEST_CHECK_IN_CHILD(after.st_ino != before.st_ino && after.st_uid == tavtest::kNobody);
    TAVTEST_CHECK_IN_CHILD(access(stale.c_str(), F_OK) != 0);
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(OtherUsers, AProfileReadWorksOnAPrefixOnAReadOnlyMount) {
  // The prefix is a read-only bind mount, with its lock folder or without one: a read of a file of the
  // Windows directory still gives its value.
  TAVTEST_NEED_TWO_USERS();
  for (const bool withLocks : {false, true}) {
    const tavtest::ChildResult run = tavtest::InPrivateMounts([withLocks] {
      const std::string prefix = "/tmp/read-only";
      for (const char *folder : {"/drive_c/WINDOWS/system32", "/dosdevices"}) MakeFolders(prefix + folder);
      if (withLocks) MakeFolders(prefix + "/locks");
      chmod((prefix + "/locks").c_str(), 0700);
      symlink("../drive_c", (prefix + "/dosdevices/c:").c_str());
      tavtest::Sandbox::ReadFile("/dev/null");
      if (FILE *f = std::fopen((prefix + "/drive_c/WINDOWS/app.ini").c_str(), "w")) {
        std::fputs("[S]\r\nk=kept\r\n", f);
        std::fclose(f);
      }
      TAVTEST_CHECK_IN_CHILD(mount(prefix.c_str(), prefix.c_str(), nullptr, MS_BIND, nullptr) == 0);
      TAVTEST_CHECK_IN_CHILD(
          mount(nullptr, prefix.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
      setenv("TAVUTILS_PREFIX", prefix.c_str(), 1);
      PathBuffer file("app.ini");
      char value[TAVUTILS_PATH_SIZE] = "";
      TAVTEST_CHECK_IN_CHILD(GetUserProfile("S", "k", value, "?", file.bytes) == 0);
      TAVTEST_CHECK_IN_CHILD(std::strcmp(value, "kept") == 0);
      return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << (withLocks ? "with" : "without") << " a lock folder\n" << run.err;
  }
}

}  // namespace
