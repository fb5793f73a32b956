// The runtime's current drive and directories and its existence test, over a sandbox prefix.
#include "support/portable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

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

// The host's own current directory (on the POSIX hosts, where the layer keeps it in step).
std::string HostCwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "<none>";
}

bool Exists(const char *name) { return win::_access(name, 0) == 0; }

class Directories : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = HostCwd();
    d_ = fs::canonical(sandbox_.MakeDir("d")).string();
    sandbox_.MapDrive('d', d_);
    fs::create_directories(d_ + "/Data/Sub");
    sandbox_.WriteFile(d_ + "/Data/Report.TXT", "r");
  }
  // (On Windows the sandbox returns to the directory it found.)
  void TearDown() override {
    if (tavtest::PosixHost()) {
      ASSERT_EQ(chdir(saved_.c_str()), 0);
    }
  }

  tavtest::Sandbox sandbox_;
  std::string d_;
  std::string saved_;
};

TEST_F(Directories, ChdirMakesTheDriveCurrentAndTheHostFollows) {
  ASSERT_EQ(win::_chdir("d:\\data"), 0);
  EXPECT_EQ(win::_getdrive(), 4);
  EXPECT_EQ(Cwd(), "d:\\data") << "spelled as given";
  if (tavtest::PosixHost()) {
    EXPECT_EQ(HostCwd(), d_ + "/Data");
  }

  // Relative, rooted and drive-relative names go on from there; C: is still on its root.
  for (const char *name : {"Report.txt", "..\\..\\Data\\Sub", "\\Data\\Sub", "D:Sub", "C:windows"}) {
    EXPECT_TRUE(Exists(name)) << name;
  }
  for (const char *name : {"Data", "..\\Report.TXT", "D:Data", "C:system32"}) {
    EXPECT_FALSE(Exists(name)) << name;
  }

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
  // Wine keeps one current directory for the process: a drive selected again is on its root.
  constexpr const char *kOneDirectory =
      "Wine's runtime keeps no current directory per drive; the platform keeps one for each drive";
  char buf[64];
  ASSERT_NE(win::_getdcwd(4, buf, sizeof buf), nullptr);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(buf), "D:\\Data\\Sub", kOneDirectory);
  ASSERT_EQ(win::_chdir("C:\\WINDOWS\\system32"), 0);
  ASSERT_EQ(win::_chdrive(4), 0);
  EXPECT_EQ_OR_WINE_DIVERGES(Cwd(), "D:\\Data\\Sub", kOneDirectory);
  if (tavtest::PosixHost()) {
    EXPECT_EQ(HostCwd(), d_ + "/Data/Sub");
  }
  ASSERT_EQ(win::_chdrive(3), 0);
  EXPECT_EQ_OR_WINE_DIVERGES(Cwd(), "C:\\WINDOWS\\system32", kOneDirectory);
  ASSERT_NE(win::_getdcwd(0, buf, sizeof buf), nullptr);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(buf), "C:\\WINDOWS\\system32", kOneDirectory);
}

TEST_F(Directories, FailuresChangeNothing) {
  // E: leads nowhere: a dangling link on the POSIX hosts, no drive elsewhere.
  if (tavtest::PosixHost())
    fs::create_directory_symlink(sandbox_.Root() + "/gone", sandbox_.Prefix() + "/dosdevices/e:");
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  // The runtime documents EACCES for every drive it cannot select; Wine gives ENOENT for a letter in
  // range without a drive, and for 27. The last-error code is ours alone to set (the runtime documents
  // none): ERROR_INVALID_DRIVE.
  const struct {
    int drive;
    bool wineDiverges;
  } drives[] = {{0, false}, {-1, false}, {5, true}, {17, true}, {27, true}};
  for (const auto &d : drives) {
    errno = 0;
    win::SetLastError(0);
    EXPECT_EQ(win::_chdrive(d.drive), -1) << d.drive;
    if (d.wineDiverges) {
      EXPECT_EQ_OR_WINE_DIVERGES(errno, EACCES, "Wine's _chdrive sets ENOENT for a drive it cannot select");
    } else {
      EXPECT_EQ(errno, EACCES) << d.drive;
    }
    if (tavtest::PosixHost()) {
      EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_DRIVE) << d.drive;
    }
  }
  // A name that is no folder: the runtime documents ENOENT; Wine gives EINVAL for a file and for "".
  const struct {
    const char *name;
    bool wineDiverges;
  } names[] = {{"D:\\Missing", false}, {"D:\\Data\\Report.TXT", true}, {"Q:\\", false}, {"E:\\", false}, {"", true}};
  for (const auto &n : names) {
    errno = 0;
    EXPECT_EQ(win::_chdir(n.name), -1) << n.name;
    if (n.wineDiverges) {
      EXPECT_EQ_OR_WINE_DIVERGES(errno, ENOENT, "Wine's _chdir sets EINVAL for a file or an empty name");
    } else {
      EXPECT_EQ(errno, ENOENT) << n.name;
    }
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
  EXPECT_EQ_OR_WINE_DIVERGES(errno, EINVAL, "Wine's _getcwd gives ERANGE for a buffer of no size; the runtime "
                                            "documents EINVAL");
  char *heap = win::_getcwd(nullptr, 100);
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(heap, "D:\\Data");
  std::free(heap);
}

TEST_F(Directories, AHostChdirIsFollowed) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the host's own current directory";
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  ASSERT_EQ(chdir((sandbox_.Prefix() + "/drive_c/WINDOWS").c_str()), 0);
  EXPECT_EQ(Cwd(), "C:\\WINDOWS");
  EXPECT_EQ(win::_getdrive(), 3);
  char buf[64];
  ASSERT_NE(win::_getdcwd(4, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "D:\\Data") << "the other drives keep theirs";
}

TEST_F(Directories, AccessTestsExistenceAndTheReadOnlyAttribute) {
  // Read-only by its permission bits on the POSIX hosts, by its attribute elsewhere; a read-only folder
  // can still be written into.
  const std::string ro = sandbox_.WriteFile(d_ + "/Data/ro.txt", "x");
  if (!tavtest::AddFileAttributes("D:\\Data\\ro.txt", win::FILE_ATTRIBUTE_READONLY)) chmod(ro.c_str(), 0444);
  fs::create_directories(d_ + "/Locked");
  if (!tavtest::AddFileAttributes("D:\\Locked", win::FILE_ATTRIBUTE_READONLY))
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
    if (row.mode == 1) {
      const int result = win::_access(row.path, row.mode);
      const int error = errno;
      EXPECT_EQ_OR_WINE_DIVERGES(std::make_pair(result, error), std::make_pair(row.result, row.error),
                                 "Wine's _access takes mode 1 (execute) as existence; the runtime documents "
                                 "EINVAL for a mode that is not 0, 2, 4 or 6");
      continue;
    }
    EXPECT_EQ(win::_access(row.path, row.mode), row.result) << row.path << " mode " << row.mode;
    if (row.result) {
      EXPECT_EQ(errno, row.error) << row.path << " mode " << row.mode;
    }
  }
}

}  // namespace
