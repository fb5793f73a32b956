// The whole-file replace as another process, user or link meets it: it keeps a file's identity (owner,
// group, permissions, POSIX ACL, hard links, a link that leads to no file yet), and its temporaries are
// told apart by the lock their writer holds, never by a process id. POSIX-only: the host sets these up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/io.h"
#include "files/range_lock.h"
#include "files/replace.h"
#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/two_users.h"

namespace {

namespace fs = std::filesystem;

// As a copy of this suite started in a PID namespace of its own: one replace of TAVTEST_AT.
const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole()) {
    if (std::strcmp(role, "replace") != 0) std::exit(100);
    const std::string bytes = "from the other namespace";
    std::exit(win::posix::ReplaceWholeFile(
                  std::getenv("TAVTEST_AT"),
                  [&bytes](int fd) { return win::posix::WriteAll(fd, bytes.data(), bytes.size()); }) == 0
                  ? 0
                  : 1);
  }
  return 0;
}();

class ReplaceKeeps : public tavtest::DriveDTest {
 protected:
  std::vector<std::string> Entries(const std::string &folder = "") const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Host(folder)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ReplaceKeeps, ALinkThatLeadsToNoFileYetStaysALink) {
  sandbox_.MakeDir("d/real");
  ASSERT_EQ(symlink("real/app.ini", Host("app.ini").c_str()), 0);
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "v", "D:\\app.ini"));
  EXPECT_TRUE(fs::is_symlink(Host("app.ini")));
  EXPECT_EQ(Read("real/app.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(ReplaceKeeps, HardLinksStayOneFile) {
  Write("app.ini", "[S]\r\nk=1\r\n");
  fs::create_hard_link(Host("app.ini"), Host("other.ini"));
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini"));
  EXPECT_EQ(Read("other.ini"), "[S]\r\nk=2\r\n");
  EXPECT_EQ(fs::hard_link_count(Host("app.ini")), 2u);
}

// A POSIX access ACL in the host's form: user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::---.
std::string AccessAcl() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, 0xFFFFFFFF},
                           {0x02, 6, 65534},
                           {0x04, 4, 0xFFFFFFFF},
                           {0x10, 6, 0xFFFFFFFF},
                           {0x20, 0, 0xFFFFFFFF}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  acl.append(reinterpret_cast<const char *>(entries), sizeof entries);
  return acl;
}

std::string AclOf(const std::string &path) {
  char buffer[256];
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
  return size < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(size));
}

TEST_F(ReplaceKeeps, OwnerGroupModeAndAclAreKept) {
  // A file 0660 whose ACL also lets nobody read and write it, owned (where this user may set that) by
  // nobody's group: after a write, exactly the same users may use it.
  const std::string host = sandbox_.WriteFile(Host("app.ini"), "[S]\r\nk=1\r\n");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(host.c_str(), 0, 65534), 0);
  }
  const std::string acl = AccessAcl();
  if (setxattr(host.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no POSIX ACL: " << std::strerror(errno);
  struct stat before;
  ASSERT_EQ(stat(host.c_str(), &before), 0);
  const std::string aclBefore = AclOf(host);
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini"));
  struct stat after;
  ASSERT_EQ(stat(host.c_str(), &after), 0);
  EXPECT_EQ(Read("app.ini"), "[S]\r\nk=2\r\n");
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(AclOf(host), aclBefore);
}

TEST_F(ReplaceKeeps, AFileWithoutAnAclGainsNoneFromItsFoldersDefault) {
  // The folder's default ACL, set after the file was made, would give a new file in it an access ACL
  // that lets nobody read and write it: after a write the file has no ACL and its old permissions.
  const std::string host = sandbox_.WriteFile(Host("app.ini"), "[S]\r\nk=1\r\n");
  ASSERT_EQ(chmod(host.c_str(), 0640), 0);
  const std::string acl = AccessAcl();
  if (setxattr(Host("").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no POSIX ACL: " << std::strerror(errno);
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini"));
  struct stat after;
  ASSERT_EQ(stat(host.c_str(), &after), 0);
  EXPECT_EQ(Read("app.ini"), "[S]\r\nk=2\r\n");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(AclOf(host), "");
}

TEST_F(ReplaceKeeps, AKilledWritersTemporaryIsGoneAfterTheNextCallInItsFolder) {
  // A writer killed while it fills its new file leaves a full-size temporary; the next profile write in
  // that folder removes it, also one that changes nothing.
  Write("app.ini", "[S]\r\nk=1\r\n");
  const std::string host = Host("app.ini");
  const auto killed = tavtest::RunAndKill(
      [&host] {
        win::posix::ReplaceWholeFile(host, [](int fd) {
          const std::string big(1 << 20, 'x');
          win::posix::WriteAll(fd, big.data(), big.size());
          for (;;) pause();
          return true;
        });
        return 0;
      },
      300000);
  ASSERT_NE(killed.signal, 0);
  ASSERT_GT(Entries().size(), 1u) << "the killed writer left its temporary";
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "missing", nullptr, "D:\\app.ini"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"app.ini"});
  EXPECT_EQ(Read("app.ini"), "[S]\r\nk=1\r\n");
}

TEST_F(ReplaceKeeps, ACleanupTouchesNothingButTemporariesNothingHolds) {
  // Names a user may give files, close to a temporary's, and the form temporaries once had with the id
  // of a process that no longer runs: every replace in the folder leaves them.
  const std::vector<std::string> kept = {".~tavutils999999-notes.tmp", ".~tavutils-x.tmp", "~tavutils-0.tmp"};
  for (const std::string &name : kept) Write(name, "mine");
  Write("app.ini", "[S]\r\nk=1\r\n");
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini"));
  for (const std::string &name : kept) EXPECT_EQ(Read(name), "mine") << name;
}

TEST_F(ReplaceKeeps, OnlyStaleTemporariesGoFromTheTemporariesNames) {
  // What may stand under a temporary's name: a link to a file of the user's, a folder, a temporary its
  // writer still holds, a file of another user's (as root), and stale temporaries, one past a free slot.
  // The replace passes over the slots it cannot take, takes a stale one's, and its cleanup removes the
  // stale ones alone.
  const auto slot = [](int n) { return ".~tavutils-" + std::to_string(n) + ".tmp"; };
  Write("target.txt", "mine");
  ASSERT_EQ(symlink("target.txt", Host(slot(0)).c_str()), 0);
  sandbox_.MakeDir("d/" + slot(1));
  Write(slot(2), "stale");
  const int held = open(Write(slot(3), "live").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(win::posix::TryLockFile(held));
  Write(slot(5), "stale");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Write(slot(6), "theirs").c_str(), tavtest::kNobody, tavtest::kNobody), 0);
  }
  Write("app.ini", "[S]\r\nk=1\r\n");

  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\app.ini"));
  EXPECT_EQ(Read("app.ini"), "[S]\r\nk=2\r\n");
  EXPECT_TRUE(fs::is_symlink(Host(slot(0))));
  EXPECT_EQ(Read("target.txt"), "mine");
  EXPECT_TRUE(fs::is_directory(Host(slot(1))));
  EXPECT_FALSE(fs::exists(Host(slot(2))));
  EXPECT_EQ(Read(slot(3)), "live");
  EXPECT_FALSE(fs::exists(Host(slot(5))));
  if (root) {
    EXPECT_EQ(Read(slot(6)), "theirs");
  }
  close(held);
}

TEST_F(ReplaceKeeps, ALiveTemporaryIsNotTakenForStaleFromAnotherPidNamespace) {
  // A writer of this namespace is filling its new file while a process in a PID namespace of its own
  // (where this writer's process id means nothing) replaces another file of the folder. The writer's
  // replace still ends whole.
  if (geteuid() != 0) GTEST_SKIP() << "a PID namespace of its own needs root";
  const tavtest::ChildResult probe = tavtest::RunProgram({"unshare", "--pid", "--fork", "true"});
  if (probe.exitCode != 0) GTEST_SKIP() << "this host makes no PID namespace: " << probe.err;
  const std::string suite = fs::read_symlink("/proc/self/exe");
  Write("mine.ini", "old");
  Write("theirs.ini", "old");
  const std::string filling = Host("filling");
  const std::string host = Host("mine.ini");
  std::vector<tavtest::ChildResult> results = tavtest::RunTogether(2, [&](int which) {
    if (which == 0) {
      const std::string bytes = "whole";
      return win::posix::ReplaceWholeFile(host,
                                          [&](int fd) {
                                            std::fclose(std::fopen(filling.c_str(), "w"));
                                            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                            return win::posix::WriteAll(fd, bytes.data(), bytes.size());
                                          }) == 0
                 ? 0
                 : 1;
    }
    while (!fs::exists(filling)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const tavtest::ChildResult other = tavtest::RunProgram(
        {"unshare", "--pid", "--fork", suite},
        {std::string(tavtest::kProgramCopyRole) + "=replace", "TAVTEST_AT=" + Host("theirs.ini")});
    return other.exitCode == 0 ? 0 : 2;
  });
  EXPECT_EQ(results[1].exitCode, 0) << "the replace in the other namespace";
  EXPECT_EQ(results[0].exitCode, 0) << "the writer whose temporary lived";
  EXPECT_EQ(Read("mine.ini"), "whole");
  EXPECT_EQ(Read("theirs.ini"), "from the other namespace");
}

}  // namespace
