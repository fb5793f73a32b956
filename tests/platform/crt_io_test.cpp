// The runtime's descriptor-level I/O, file status and permission change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/portable.h"
#include "support/sandbox.h"

namespace {

class CrtIo : public tavtest::DriveDTest {
 protected:
  unsigned Mode(const std::string &name) const {
    struct stat st;
    return stat(Host(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(CrtIo, DescriptorsReadSeekAndWriteUntranslatedBytes) {
  Write("f.bin", std::string("ab\r\ncd\x1A"
                             "ef",
                             9));
  int fd = win::_sopen("D:\\f.bin", win::_O_RDWR | win::_O_BINARY, win::_SH_DENYNO);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(win::_filelength(fd), 9);
  char buffer[16] = {};
  EXPECT_EQ(win::_read(fd, buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer, 9), std::string("ab\r\ncd\x1A"
                                                "ef",
                                                9));
  EXPECT_EQ(win::_read(fd, buffer, sizeof buffer), 0);
  EXPECT_EQ(win::_lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(win::_write(fd, "XY", 2), 2);
  EXPECT_EQ(win::_lseek(fd, 0, SEEK_CUR), 4);
  EXPECT_EQ(win::_lseek(fd, 0, SEEK_END), 9);
  // Positions before the start or beyond 32 signed bits are refused, and the position stays.
  errno = 0;
  EXPECT_EQ(win::_lseek(fd, -10, SEEK_END), -1);
  EXPECT_EQ(errno, EINVAL);
  const long beyond = win::_lseek(fd, 0x7FFFFFFF, SEEK_END);
  EXPECT_EQ_OR_WINE_DIVERGES((std::pair<long, long>(beyond, win::_lseek(fd, 0, SEEK_CUR))),
                             (std::pair<long, long>(-1, 9)),
                             "Wine's runtime gives a position past 2^31 - 1 as a negative long instead of "
                             "refusing it with -1 and staying");
  EXPECT_EQ(win::_close(fd), 0);
  EXPECT_EQ(Read("f.bin"), std::string("abXYcd\x1A"
                                       "ef",
                                       9));
  EXPECT_EQ(win::_close(fd), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(CrtIo, OpenFailuresSetTheRuntimesErrno) {
  sandbox_.MakeDir("d/sub");
  Write("ro.txt", "keep");
  chmod(Host("ro.txt").c_str(), 0444);
  Write("f.txt", "x");
  struct Row {
    const char *name;
    int oflag;
    int shflag;
    int error;
  } rows[] = {{"D:\\missing", win::_O_RDONLY, win::_SH_DENYNO, ENOENT},
              {"D:\\sub", win::_O_RDONLY, win::_SH_DENYNO, EACCES},
              {"D:\\ro.txt", win::_O_RDWR, win::_SH_DENYNO, EACCES},  // also for root
              {"D:\\ro.txt", win::_O_RDONLY | win::_O_TRUNC, win::_SH_DENYNO, EACCES},
              {"D:\\f.txt", win::_O_RDWR | win::_O_CREAT | win::_O_EXCL, win::_SH_DENYNO, EEXIST},
              {"D:\\f.txt", win::_O_RDONLY, 0x99, EINVAL}};
  for (const Row &row : rows) {
    errno = 0;
    const int fd = win::_sopen(row.name, row.oflag, row.shflag, win::_S_IREAD | win::_S_IWRITE);
    const std::pair<int, int> outcome(fd, fd == -1 ? errno : 0);
    if (fd != -1) win::_close(fd);
    if (row.shflag == 0x99) {
      EXPECT_EQ_OR_WINE_DIVERGES(outcome, (std::pair<int, int>(-1, row.error)),
                                 "Wine's runtime refuses an unknown share flag with -1 but leaves errno as it "
                                 "was; the runtime documents EINVAL");
    } else {
      EXPECT_EQ(outcome, (std::pair<int, int>(-1, row.error))) << row.name;
    }
  }
  EXPECT_EQ(Read("ro.txt"), "keep");
  int fd = win::_open("D:\\ro.txt", win::_O_RDONLY);
  EXPECT_GE(fd, 0);
  win::_close(fd);
}

// The runtime's two opens report one failure with one errno: a name that cannot name a file is ENOENT,
// whatever the reason, as for a missing file.
TEST_F(CrtIo, BothOpensReportAFailureWithTheSameErrno) {
  sandbox_.MakeDir("d/sub");
  const struct Row {
    std::string name;
    int error;
  } rows[] = {{"D:\\" + std::string(300, 'n') + ".txt", ENOENT},
              {"D:\\nodir\\x.txt", ENOENT},
              {"D:\\sub", EACCES}};
  for (const Row &row : rows) {
    errno = 0;
    EXPECT_EQ(win::fopen(row.name.c_str(), "r"), nullptr) << row.name;
    EXPECT_EQ(errno, row.error) << "fopen " << row.name;
    errno = 0;
    EXPECT_EQ(win::_sopen(row.name.c_str(), win::_O_RDONLY, win::_SH_DENYNO), -1) << row.name;
    EXPECT_EQ(errno, row.error) << "_sopen " << row.name;
  }
}

TEST_F(CrtIo, ShareFlagsMeetHandlesInOneTable) {
  Write("f.txt", "x");
  int fd = win::_sopen("D:\\f.txt", win::_O_RDONLY, win::_SH_DENYWR);
  ASSERT_GE(fd, 0);
  win::HANDLE h = win::CreateFileA("D:\\f.txt", win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                   win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  errno = 0;
  EXPECT_EQ(win::_open("D:\\f.txt", win::_O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
  win::_close(fd);
  fd = win::_open("D:\\f.txt", win::_O_RDWR);
  EXPECT_GE(fd, 0);
  win::_close(fd);
}

TEST_F(CrtIo, CreatingWithoutWritePermissionMakesAReadOnlyFile) {
  int fd = win::_open("D:\\new.txt", win::_O_WRONLY | win::_O_CREAT | win::_O_BINARY, win::_S_IREAD);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(win::_write(fd, "data", 4), 4);
  win::_close(fd);
  EXPECT_EQ(Read("new.txt"), "data");
  EXPECT_EQ(Mode("new.txt") & 0222, 0u);
}

TEST_F(CrtIo, StatReportsTheRuntimesModeBits) {
  Write("f.txt", "12345");
  Write("run.EXE", "");
  sandbox_.MakeDir("d/sub");
  struct win::_stat st;
  ASSERT_EQ(win::_stat("D:\\f.txt", &st), 0);
  EXPECT_EQ(st.st_mode, win::_S_IFREG | 0x1B6);  // read and write for all three classes
  EXPECT_EQ(st.st_size, 5);
  ASSERT_EQ(win::_stat("D:\\run.EXE", &st), 0);
  EXPECT_EQ(st.st_mode, win::_S_IFREG | 0x1FF);
  ASSERT_EQ(win::_stat("D:\\sub", &st), 0);
  EXPECT_EQ(st.st_mode & win::_S_IFMT, win::_S_IFDIR);
  chmod(Host("f.txt").c_str(), 0444);
  ASSERT_EQ(win::_stat("D:\\f.txt", &st), 0);
  EXPECT_EQ(st.st_mode, win::_S_IFREG | 0x124);
  errno = 0;
  EXPECT_EQ(win::_stat("D:\\missing", &st), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtIo, ChmodTurnsTheReadOnlyAttributeAndNothingElse) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the other permission bits exist on POSIX hosts only";
  Write("f.txt", "x");
  chmod(Host("f.txt").c_str(), 0751);
  EXPECT_EQ(win::_chmod("D:\\f.txt", win::_S_IREAD), 0);
  EXPECT_EQ(Mode("f.txt"), 0551u);
  EXPECT_EQ(win::_chmod("D:\\f.txt", win::_S_IREAD | win::_S_IWRITE), 0);
  EXPECT_EQ(Mode("f.txt"), 0751u);
  EXPECT_EQ(win::_chmod("D:\\missing", win::_S_IWRITE), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
