// The library's profile functions against what only a POSIX host shows: owners, hard links, modes and
// inodes of the caller's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

using tavtest::PathBuffer;

namespace fs = std::filesystem;

constexpr std::size_t kPathSize = TAVUTILS_PATH_SIZE;


class ProfileHost : public ::testing::Test {
 protected:
  void SetUp() override {
    eDir_ = sandbox_.MakeDir("e");
    sandbox_.MapDrive('e', eDir_);
  }
  // The entries of the Windows directory.
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(sandbox_.Prefix() + "/drive_c/WINDOWS"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  tavtest::Sandbox sandbox_;
  std::string eDir_;
};

TEST_F(ProfileHost, AReadThroughTheWorkingCopyLeavesTheFileAsItWas) {
  // A read replaces nothing: the caller's file keeps its inode, its hard links, its owner and its write
  // time, also for a file that this user could not replace.
  const std::string host = sandbox_.WriteFile(eDir_ + "/shared/app.ini", "[S]\r\nk=12\r\n");
  fs::create_hard_link(host, eDir_ + "/linked.ini");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(host.c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(chmod((eDir_ + "/shared").c_str(), 0555), 0);  // a folder no copy could be renamed into
  }
  struct stat before;
  ASSERT_EQ(stat(host.c_str(), &before), 0);
  PathBuffer file("E:\\shared\\app.ini");
  char value[kPathSize] = "";
  EXPECT_EQ(GetUserProfile("S", "k", value, "dflt", file.bytes), 0);
  EXPECT_STREQ(value, "12");
  EXPECT_EQ(GetIntFromProfile("S", "k", 0, file.bytes), 12);
  struct stat after;
  ASSERT_EQ(stat(host.c_str(), &after), 0);
  chmod((eDir_ + "/shared").c_str(), 0755);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{"system32"});
}

TEST_F(ProfileHost, AWriteThroughTheWorkingCopyKeepsTheOwnerAndThePermissions) {
  const std::string host = sandbox_.WriteFile(eDir_ + "/app.ini", "[S]\r\nk=1\r\n");
  ASSERT_EQ(chmod(host.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(host.c_str(), 65534, 65534), 0);
  }
  PathBuffer file("E:\\app.ini");
  EXPECT_EQ(WriteIntToProfile("S", "k", 2, file.bytes), 0);
  struct stat after;
  ASSERT_EQ(stat(host.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
  }
  EXPECT_EQ(tavtest::Sandbox::ReadFile(host), "[S]\r\nk=2\r\n");
}

}  // namespace
