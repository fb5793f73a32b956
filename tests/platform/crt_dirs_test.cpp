// The runtime's current drive and directories and its existence test, over a sandbox prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/posix/names.h"
#include "platform/win32.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string Cwd() {
  char *c = win::_getcwd(nullptr, 0);
  std::string s = c ? c : "<null>";
  std::free(c);
  return s;
}

std::string HostCwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "<none>";
}

class Directories : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = HostCwd();
    d_ = fs::canonical(sandbox_.MakeDir("d")).string();
    sandbox_.MapDrive('d', d_);
    fs::create_directories(d_ + "/Data/Sub");
    sandbox_.WriteFile(d_ + "/Data/Report.TXT", "r");
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

  tavtest::Sandbox sandbox_;
  std::string d_;
  std::string saved_;
};

TEST_F(Directories, ChdirMakesTheDriveCurrentAndTheHostFollows) {
  ASSERT_EQ(win::_chdir("d:\\data"), 0);
  EXPECT_EQ(win::_getdrive(), 4);
  EXPECT_EQ(Cwd(), "d:\\data") << "spelled as given";
  EXPECT_EQ(HostCwd(), d_ + "/Data");

  // Relative, rooted and drive-relative names go on from there.
  std::string host;
  ASSERT_EQ(win::posix::ResolveName("Report.txt", &host), win::ERROR_SUCCESS);
  EXPECT_EQ(host, sandbox_.Prefix() + "/dosdevices/d:/Data/Report.TXT");
  ASSERT_EQ(win::posix::ResolveName("..\\..\\Data\\Sub", &host), win::ERROR_SUCCESS);
  EXPECT_EQ(host, sandbox_.Prefix() + "/dosdevices/d:/Data/Sub");
  ASSERT_EQ(win::posix::ResolveName("\\Data", &host), win::ERROR_SUCCESS);
  EXPECT_EQ(host, sandbox_.Prefix() + "/dosdevices/d:/Data");
  ASSERT_EQ(win::posix::ResolveName("D:Sub", &host), win::ERROR_SUCCESS);
  EXPECT_EQ(host, sandbox_.Prefix() + "/dosdevices/d:/Data/Sub");
  ASSERT_EQ(win::posix::ResolveName("C:windows", &host), win::ERROR_SUCCESS) << "C: is still on its root";
  EXPECT_EQ(host, sandbox_.Prefix() + "/dosdevices/c:/WINDOWS");

  ASSERT_EQ(win::_chdir("Sub"), 0);
  EXPECT_EQ(Cwd(), "d:\\data\\Sub");
  ASSERT_EQ(win::_chdir(".."), 0);
  EXPECT_EQ(Cwd(), "d:\\data");
}

TEST_F(Directories, EachDriveKeepsItsOwnDirectory) {
  ASSERT_EQ(win::_chdir("D:\\Data\\Sub"), 0);
  ASSERT_EQ(win::_chdrive(3), 0);
  EXPECT_EQ(win::_getdrive(), 3);
  EXPECT_EQ(Cwd(), "C:\\") << "a drive first selected is on its root";
  char buf[64];
  ASSERT_NE(win::_getdcwd(4, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "D:\\Data\\Sub");
  ASSERT_EQ(win::_chdir("C:\\WINDOWS\\system32"), 0);
  ASSERT_EQ(win::_chdrive(4), 0);
  EXPECT_EQ(Cwd(), "D:\\Data\\Sub");
  EXPECT_EQ(HostCwd(), d_ + "/Data/Sub");
  ASSERT_EQ(win::_chdrive(3), 0);
  EXPECT_EQ(Cwd(), "C:\\WINDOWS\\system32");
  ASSERT_NE(win::_getdcwd(0, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\system32");
}

TEST_F(Directories, FailuresChangeNothing) {
  fs::create_directory_symlink(sandbox_.Root() + "/gone", sandbox_.Prefix() + "/dosdevices/e:");
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  for (int drive : {0, -1, 5, 17, 27}) {  // out of range, a dangling link, no link
    errno = 0;
    win::SetLastError(0);
    EXPECT_EQ(win::_chdrive(drive), -1) << drive;
    EXPECT_EQ(errno, EACCES) << drive;
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_DRIVE) << drive;
  }
  for (const char *name : {"D:\\Missing", "D:\\Data\\Report.TXT", "Q:\\", "E:\\", ""}) {
    errno = 0;
    EXPECT_EQ(win::_chdir(name), -1) << name;
    EXPECT_EQ(errno, ENOENT) << name;
  }
  EXPECT_EQ(win::_getdrive(), 4);
  EXPECT_EQ(Cwd(), "D:\\Data");
  char buf[8];
  EXPECT_EQ(win::_getdcwd(17, buf, sizeof buf), nullptr);
  EXPECT_EQ(errno, EACCES);
}

TEST_F(Directories, GetcwdBuffersRoomyExactAndOneShort) {
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);  // 7 characters
  for (int size : {64, 8, 7}) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    errno = 0;
    char *got = win::_getcwd(buf, size);
    if (size >= 8) {
      EXPECT_EQ(got, buf) << size;
      EXPECT_STREQ(buf, "D:\\Data") << size;
      EXPECT_EQ(buf[8], '#') << size;
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(errno, ERANGE);
      EXPECT_EQ(buf[0], '#') << "untouched";
    }
  }
  char buf[4];
  EXPECT_EQ(win::_getcwd(buf, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  char *heap = win::_getcwd(nullptr, 100);
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(heap, "D:\\Data");
  std::free(heap);
}

TEST_F(Directories, AHostChdirIsFollowed) {
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  ASSERT_EQ(chdir((sandbox_.Prefix() + "/drive_c/WINDOWS").c_str()), 0);
  EXPECT_EQ(Cwd(), "C:\\WINDOWS");
  EXPECT_EQ(win::_getdrive(), 3);
  char buf[64];
  ASSERT_NE(win::_getdcwd(4, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "D:\\Data") << "the other drives keep theirs";
}

TEST_F(Directories, AccessTestsExistenceAndTheReadOnlyAttribute) {
  const std::string ro = sandbox_.WriteFile(d_ + "/Data/ro.txt", "x");
  chmod(ro.c_str(), 0444);
  fs::create_directories(d_ + "/Locked");
  chmod((d_ + "/Locked").c_str(), 0555);
  struct Row {
    const char *path;
    int mode;
    int result;
    int error;
  } rows[] = {
      {"D:\\Data\\Report.TXT", 0, 0, 0},
      {"d:\\data\\report.txt", 6, 0, 0},
      {"D:\\Data", 0, 0, 0},
      {"D:\\Locked", 2, 0, 0},
      {"D:\\Data\\ro.txt", 4, 0, 0},
      {"D:\\Data\\ro.txt", 2, -1, EACCES},
      {"D:\\Data\\ro.txt", 6, -1, EACCES},
      {"D:\\Data\\none", 0, -1, ENOENT},
      {"Q:\\x", 0, -1, ENOENT},
      {"D:\\Data\\Report.TXT", 1, -1, EINVAL},
  };
  for (const Row &row : rows) {
    errno = 0;
    EXPECT_EQ(win::_access(row.path, row.mode), row.result) << row.path << " mode " << row.mode;
    if (row.result) {
      EXPECT_EQ(errno, row.error) << row.path << " mode " << row.mode;
    }
  }
}

}  // namespace
