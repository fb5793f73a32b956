// File handles, share modes, attributes, copying and deletion, on real files in a sandbox drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/sandbox.h"

namespace {

constexpr win::DWORD kSentinel = 0xDEADBEEF;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', dir_);
  }
  std::string Host(const std::string &name) const { return dir_ + "/" + name; }
  std::string Write(const std::string &name, const std::string &content) {
    return sandbox_.WriteFile(Host(name), content);
  }
  std::string Read(const std::string &name) const { return tavtest::Sandbox::ReadFile(Host(name)); }
  bool Exists(const std::string &name) const {
    struct stat st;
    return lstat(Host(name).c_str(), &st) == 0;
  }
  void MakeReadOnly(const std::string &name) { chmod(Host(name).c_str(), 0444); }
  bool IsReadOnly(const std::string &name) const {
    struct stat st;
    return stat(Host(name).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
  }

  tavtest::Sandbox sandbox_;
  std::string dir_;
};

// ---- CopyFileA ----

TEST_F(Files, CopyCarriesContentAndTheReadOnlyAttribute) {
  Write("a.txt", std::string("line\r\n\0\x1A end", 12));
  MakeReadOnly("a.txt");
  ASSERT_TRUE(win::CopyFileA("D:\\a.txt", "D:\\b.txt", true));
  EXPECT_EQ(Read("b.txt"), std::string("line\r\n\0\x1A end", 12));
  EXPECT_TRUE(IsReadOnly("b.txt"));
}

TEST_F(Files, CopyOverAnExistingFileReplacesItUnlessAskedNotTo) {
  Write("a.txt", "new");
  Write("b.txt", "old and longer");
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::CopyFileA("D:\\a.txt", "D:\\b.txt", true));
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
  EXPECT_EQ(Read("b.txt"), "old and longer");
  EXPECT_TRUE(win::CopyFileA("D:\\a.txt", "D:\\b.txt", false));
  EXPECT_EQ(Read("b.txt"), "new");
}

struct CopyFailure {
  const char *source;
  const char *destination;
  win::DWORD error;
};

class CopyFailures : public Files, public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(CopyFailures, LeaveTheDestinationAsItWas) {
  Write("a.txt", "source");
  Write("ro.txt", "read-only");
  MakeReadOnly("ro.txt");
  Write(".hidden", "hidden");
  sandbox_.MakeDir("d/sub");
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::CopyFileA(GetParam().source, GetParam().destination, false));
  EXPECT_EQ(win::GetLastError(), GetParam().error);
  EXPECT_EQ(Read("a.txt"), "source");
  EXPECT_EQ(Read("ro.txt"), "read-only");
  EXPECT_EQ(Read(".hidden"), "hidden");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailures,
    ::testing::Values(CopyFailure{"D:\\missing.txt", "D:\\b.txt", win::ERROR_FILE_NOT_FOUND},
                      CopyFailure{"D:\\no\\a.txt", "D:\\b.txt", win::ERROR_PATH_NOT_FOUND},
                      CopyFailure{"D:\\a.txt", "D:\\no\\b.txt", win::ERROR_PATH_NOT_FOUND},
                      CopyFailure{"D:\\a.txt", "D:\\ro.txt", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\a.txt", "D:\\.hidden", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\a.txt", "D:\\sub", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\sub", "D:\\b.txt", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\a.txt", "D:\\a.txt", win::ERROR_SHARING_VIOLATION}));

TEST_F(Files, CopyOfAnEmptyFileAndOfABigOne) {
  Write("empty", "");
  ASSERT_TRUE(win::CopyFileA("D:\\empty", "D:\\empty2", false));
  EXPECT_EQ(Read("empty2"), "");
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  Write("big", big);
  ASSERT_TRUE(win::CopyFileA("D:\\big", "D:\\big2", false));
  EXPECT_TRUE(Read("big2") == big);
}

// ---- DeleteFileA ----

TEST_F(Files, DeleteRemovesAFile) {
  Write("a.txt", "x");
  EXPECT_TRUE(win::DeleteFileA("D:\\a.txt"));
  EXPECT_FALSE(Exists("a.txt"));
}

struct DeleteFailure {
  const char *name;
  win::DWORD error;
};

class DeleteFailures : public Files, public ::testing::WithParamInterface<DeleteFailure> {};

// Read-only files are refused even for root, whom Unix permissions would let delete them.
TEST_P(DeleteFailures, LeaveEverythingInPlace) {
  Write("ro.txt", "keep");
  MakeReadOnly("ro.txt");
  sandbox_.MakeDir("d/sub");
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::DeleteFileA(GetParam().name));
  EXPECT_EQ(win::GetLastError(), GetParam().error);
  EXPECT_EQ(Read("ro.txt"), "keep");
  EXPECT_TRUE(Exists("sub"));
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteFailures,
                         ::testing::Values(DeleteFailure{"D:\\missing.txt", win::ERROR_FILE_NOT_FOUND},
                                           DeleteFailure{"D:\\no\\a.txt", win::ERROR_PATH_NOT_FOUND},
                                           DeleteFailure{"D:\\ro.txt", win::ERROR_ACCESS_DENIED},
                                           DeleteFailure{"D:\\sub", win::ERROR_ACCESS_DENIED}));

}  // namespace
