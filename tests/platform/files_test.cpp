// File handles, share modes, attributes, copying and deletion, on real files in a sandbox drive.
#include "support/portable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/sandbox.h"
#include "support/sentinel.h"

namespace {

using tavtest::kSentinel;

class Files : public tavtest::DriveDTest {
 protected:
  // D:\<name>.
  static std::string OnD(const std::string &name) {
    std::string windows = "D:\\" + name;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }
  bool Exists(const std::string &name) const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(Host(name), error));
  }
  // By the permission bits on the POSIX hosts, by the attribute elsewhere.
  void MakeReadOnly(const std::string &name) {
    if (!tavtest::AddFileAttributes(OnD(name), win::FILE_ATTRIBUTE_READONLY)) chmod(Host(name).c_str(), 0444);
  }
  bool IsReadOnly(const std::string &name) const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(Host(name), error);
    return !error && (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
  }

};

// ---- CreateFileA and share modes ----

win::HANDLE Open(const char *name, win::DWORD access, win::DWORD share, win::DWORD disposition) {
  return win::CreateFileA(name, access, share, nullptr, disposition, win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Disposition {
  win::DWORD disposition;
  bool exists;
  bool opens;
  win::DWORD error;     // last error after the call (kSentinel: left alone)
  const char *content;  // of D:\f.txt afterwards, null: missing
};

class Dispositions : public Files, public ::testing::WithParamInterface<Disposition> {};

TEST_P(Dispositions, FollowThePlatform) {
  const Disposition &row = GetParam();
  if (row.exists) Write("f.txt", "old");
  win::SetLastError(kSentinel);
  win::HANDLE h = Open("D:\\f.txt", win::GENERIC_WRITE, 0, row.disposition);
  EXPECT_EQ(h != win::INVALID_HANDLE_VALUE, row.opens);
  // Where the platform documents no code (a success other than CREATE_ALWAYS or OPEN_ALWAYS), the layer
  // leaves the last error alone, a choice of ours; Windows and Wine may clear it.
  if (row.error != kSentinel || tavtest::PosixHost()) {
    EXPECT_EQ(win::GetLastError(), row.error);
  }
  if (h != win::INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(win::CloseHandle(h));
  }
  if (row.content) {
    EXPECT_EQ(Read("f.txt"), row.content);
  } else {
    EXPECT_FALSE(Exists("f.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dispositions,
    ::testing::Values(Disposition{win::CREATE_NEW, false, true, kSentinel, ""},
                      Disposition{win::CREATE_NEW, true, false, win::ERROR_FILE_EXISTS, "old"},
                      Disposition{win::CREATE_ALWAYS, false, true, win::ERROR_SUCCESS, ""},
                      Disposition{win::CREATE_ALWAYS, true, true, win::ERROR_ALREADY_EXISTS, ""},
                      Disposition{win::OPEN_EXISTING, false, false, win::ERROR_FILE_NOT_FOUND, nullptr},
                      Disposition{win::OPEN_EXISTING, true, true, kSentinel, "old"},
                      Disposition{win::OPEN_ALWAYS, false, true, win::ERROR_SUCCESS, ""},
                      Disposition{win::OPEN_ALWAYS, true, true, win::ERROR_ALREADY_EXISTS, "old"},
                      Disposition{win::TRUNCATE_EXISTING, false, false, win::ERROR_FILE_NOT_FOUND, nullptr},
                      Disposition{win::TRUNCATE_EXISTING, true, true, kSentinel, ""}));

#if !defined(_WIN32)
// The POSIX hosts alone: host names equal but for case, and host links. A read open finds by an exact
// name, in whatever case, through a link and a relative name the file that resolution finds; where two
// names differ only in case, the exact one wins.
TEST_F(Files, ReadOpenFindsTheFileResolutionFinds) {
  Write("Data/Report.txt", "upper");
  Write("Data/report.txt", "lower");
  Write("Data/only.txt", "only");
  ASSERT_EQ(symlink((dir_ + "/Data").c_str(), Host("link").c_str()), 0);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  const struct {
    const char *name;
    const char *content;
  } cases[] = {{"D:\\Data\\Report.txt", "upper"},        {"D:\\Data\\report.txt", "lower"},
               {"d:\\data\\ONLY.TXT", "only"},           {"D:/link/only.txt", "only"},
               {"D:\\Data\\.\\x\\..\\only.txt", "only"}, {"only.txt", "only"}};
  for (const auto &c : cases) {
    win::HANDLE file = Open(c.name, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE) << c.name;
    char buffer[16] = {};
    win::DWORD read = 0;
    EXPECT_TRUE(win::ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr));
    EXPECT_STREQ(buffer, c.content) << c.name;
    win::CloseHandle(file);
  }
  EXPECT_EQ(chdir(saved), 0);
}

// Asked for POSIX semantics, a read open finds a name only as spelled: a case variant is missing, as on
// a platform whose names tell case apart (Windows honours the flag only where the system is set so). A
// missing file is told from a missing folder, and a link that leads nowhere is a missing file, whether
// it stands for the file or for a folder on the way.
TEST_F(Files, APosixSemanticsOpenFindsANameOnlyAsSpelled) {
  Write("Data/Report.txt", "upper");
  ASSERT_EQ(symlink(Host("gone.txt").c_str(), Host("Data/dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink(Host("gone").c_str(), Host("Away").c_str()), 0);
  const struct {
    const char *name;
    win::DWORD error;  // 0: opened
  } cases[] = {
      {"D:\\Data\\Report.txt", 0},
      {"D:\\Data\\report.txt", win::ERROR_FILE_NOT_FOUND},
      {"D:\\data\\Report.txt", win::ERROR_PATH_NOT_FOUND},
      {"D:\\Data\\missing.txt", win::ERROR_FILE_NOT_FOUND},
      {"D:\\Data\\dangling.txt", win::ERROR_FILE_NOT_FOUND},
      {"D:\\Away\\Report.txt", win::ERROR_PATH_NOT_FOUND},
      {"D:\\Data\\Report.txt\\x", win::ERROR_PATH_NOT_FOUND},
  };
  for (const auto &c : cases) {
    win::SetLastError(kSentinel);
    const win::HANDLE file =
        win::CreateFileA(c.name, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                         win::FILE_ATTRIBUTE_NORMAL | win::FILE_FLAG_POSIX_SEMANTICS, nullptr);
    EXPECT_EQ(file != win::INVALID_HANDLE_VALUE, c.error == 0) << c.name;
    if (file != win::INVALID_HANDLE_VALUE)
      win::CloseHandle(file);
    else
      EXPECT_EQ(win::GetLastError(), c.error) << c.name;
  }
}
#endif

TEST_F(Files, CreateRefusesDirectoriesReadOnlyWritesAndHiddenReplacement) {
  sandbox_.MakeDir("d/sub");
  Write("ro.txt", "keep");
  MakeReadOnly("ro.txt");
  Write(".hidden", "keep");
  // Hidden by its leading dot on the POSIX hosts, by its attribute elsewhere.
  tavtest::AddFileAttributes("D:\\.hidden", win::FILE_ATTRIBUTE_HIDDEN);
  struct Case {
    const char *name;
    win::DWORD access;
    win::DWORD disposition;
    win::DWORD error;
  } cases[] = {
      {"D:\\sub", win::GENERIC_READ, win::OPEN_EXISTING, win::ERROR_ACCESS_DENIED},
      {"D:\\ro.txt", win::GENERIC_WRITE, win::OPEN_EXISTING, win::ERROR_ACCESS_DENIED},
      {"D:\\ro.txt", win::GENERIC_READ, win::CREATE_ALWAYS, win::ERROR_ACCESS_DENIED},
      {"D:\\no\\f.txt", win::GENERIC_WRITE, win::CREATE_ALWAYS, win::ERROR_PATH_NOT_FOUND},
  };
  for (const Case &c : cases) {
    win::SetLastError(kSentinel);
    EXPECT_EQ(Open(c.name, c.access, 0, c.disposition), win::INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(win::GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(Read("ro.txt"), "keep");
  // Replacing a hidden file without asking to keep the attribute is refused.
  constexpr const char *kNotHidden =
      "Wine's SetFileAttributesA reports the hidden attribute set but keeps no such attribute on this host's "
      "file systems, so the file is replaced; the platform refuses the replacement (ERROR_ACCESS_DENIED)";
  win::SetLastError(kSentinel);
  win::HANDLE hidden = Open("D:\\.hidden", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS);
  const bool refused = hidden == win::INVALID_HANDLE_VALUE;
  const win::DWORD error = win::GetLastError();
  if (!refused) win::CloseHandle(hidden);
  EXPECT_EQ_OR_WINE_DIVERGES(std::make_pair(refused, error), std::make_pair(true, win::DWORD{win::ERROR_ACCESS_DENIED}),
                             kNotHidden);
  EXPECT_EQ_OR_WINE_DIVERGES(Read(".hidden"), "keep", kNotHidden);
  // Reading a read-only file is allowed.
  win::HANDLE h = Open("D:\\ro.txt", win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
  EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(h);
}

struct ShareCase {
  win::DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool admitted;
};

class ShareModes : public Files, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareModes, AdmitASecondOpenOnlyWhenBothAgree) {
  const ShareCase &c = GetParam();
  Write("f.txt", "content");
  win::HANDLE first = Open("D:\\f.txt", c.firstAccess, c.firstShare, win::OPEN_EXISTING);
  ASSERT_NE(first, win::INVALID_HANDLE_VALUE);
  win::SetLastError(kSentinel);
  // Through another spelling of the same file: the table goes by device and inode, not by name.
  win::HANDLE second = Open("d:/f.txt", c.secondAccess, c.secondShare, win::OPEN_EXISTING);
  EXPECT_EQ(second != win::INVALID_HANDLE_VALUE, c.admitted);
  if (second != win::INVALID_HANDLE_VALUE) {
    win::CloseHandle(second);
  } else {
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  }
  win::CloseHandle(first);
  EXPECT_EQ(Read("f.txt"), "content");
  // Once the first handle is closed, anything goes.
  second = Open("D:\\f.txt", c.secondAccess, c.secondShare, win::OPEN_EXISTING);
  EXPECT_NE(second, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(second);
}

constexpr win::DWORD R = win::GENERIC_READ, W = win::GENERIC_WRITE, SR = win::FILE_SHARE_READ,
                     SW = win::FILE_SHARE_WRITE;
INSTANTIATE_TEST_SUITE_P(Table, ShareModes,
                         ::testing::Values(ShareCase{R, SR, W, SR | SW, false}, ShareCase{R, SR, R, SR, true},
                                           ShareCase{R, SR, R, 0, false}, ShareCase{R, SR | SW, W, SW, false},
                                           ShareCase{R, SR | SW, R | W, SR | SW, true},
                                           ShareCase{W, SR, R, SR | SW, true}, ShareCase{W, SR, R, SR, false},
                                           ShareCase{W, 0, R, SR | SW, false}, ShareCase{R, SR, 0, 0, true}));

// The share table tells files apart by identity: an exclusive open of one file keeps others free, and
// still excludes a second open of its own file.
TEST_F(Files, OpensOfDifferentFilesNeverMeet) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  win::HANDLE a = Open("D:\\a.txt", R, 0, win::OPEN_EXISTING);
  ASSERT_NE(a, win::INVALID_HANDLE_VALUE);
  win::HANDLE b = Open("D:\\b.txt", R, 0, win::OPEN_EXISTING);
  EXPECT_NE(b, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(b);
  EXPECT_TRUE(win::DeleteFileA("D:\\b.txt"));
  win::SetLastError(kSentinel);
  EXPECT_EQ(Open("D:\\a.txt", R, SR, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  win::CloseHandle(a);
}

// Only a folder is refused: a device, which is no regular file either, opens for reading.
TEST_F(Files, AReadOpenAdmitsADevice) {
  win::HANDLE h = Open("Z:\\dev\\null", R, SR, win::OPEN_EXISTING);
  EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
  win::DWORD read = 1;
  char c;
  EXPECT_TRUE(win::ReadFile(h, &c, 1, &read, nullptr));
  EXPECT_EQ(read, 0u);
  win::CloseHandle(h);
}

TEST_F(Files, DeletionWaitsForEveryHandleToShareIt) {
  Write("f.txt", "x");
  win::HANDLE h = Open("D:\\f.txt", R, SR | SW, win::OPEN_EXISTING);
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::DeleteFileA("D:\\f.txt"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  win::CloseHandle(h);
  h = Open("D:\\f.txt", R, SR | win::FILE_SHARE_DELETE, win::OPEN_EXISTING);
  EXPECT_TRUE(win::DeleteFileA("D:\\f.txt"));
  win::CloseHandle(h);
}

// ---- ReadFile, WriteFile, SetFilePointer, GetFileSize ----

TEST_F(Files, BigCountsAreReadAndWrittenWhole) {
  std::string data(20 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i ^ (i >> 9));
  win::HANDLE h = Open("D:\\big", W, 0, win::CREATE_NEW);
  win::DWORD written = kSentinel;
  ASSERT_TRUE(win::WriteFile(h, data.data(), static_cast<win::DWORD>(data.size()), &written, nullptr));
  EXPECT_EQ(written, data.size());
  win::CloseHandle(h);

  h = Open("D:\\big", R, SR, win::OPEN_EXISTING);
  std::string back(data.size() + 100, 'x');
  win::DWORD read = kSentinel;
  ASSERT_TRUE(win::ReadFile(h, back.data(), static_cast<win::DWORD>(back.size()), &read, nullptr));
  EXPECT_EQ(read, data.size());  // short only at the end of the file
  back.resize(read);
  EXPECT_TRUE(back == data);
  ASSERT_TRUE(win::ReadFile(h, back.data(), 10, &read, nullptr));
  EXPECT_EQ(read, 0u);
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::WriteFile(h, "x", 1, &written, nullptr));  // opened for reading only
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  win::CloseHandle(h);
}

// A large read has its buffer's pages made ready before the bytes arrive: only the bytes read may change,
// from wherever the file stands, into a block never touched before as into one holding data.
TEST_F(Files, LargeReadsChangeOnlyTheBytesRead) {
  std::string data(9 * 1024 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) ^ (i >> 13));
  Write("large", data);
  constexpr std::size_t kBuffer = 16 * 1024 * 1024;
  constexpr win::LONG kStart = 1024 * 1024 + 1;
  win::HANDLE h = Open("D:\\large", R, SR, win::OPEN_EXISTING);

  std::vector<char> held(kBuffer, 'x');
  ASSERT_EQ(win::SetFilePointer(h, kStart, nullptr, win::FILE_BEGIN), static_cast<win::DWORD>(kStart));
  win::DWORD read = kSentinel;
  ASSERT_TRUE(win::ReadFile(h, held.data(), kBuffer, &read, nullptr));
  ASSERT_EQ(read, data.size() - kStart);
  EXPECT_TRUE(std::equal(held.begin(), held.begin() + read, data.begin() + kStart));
  EXPECT_EQ(std::count(held.begin() + read, held.end(), 'x'), static_cast<long>(kBuffer - read));

  char *fresh = static_cast<char *>(std::malloc(kBuffer));
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(win::SetFilePointer(h, 0, nullptr, win::FILE_BEGIN), 0u);
  ASSERT_TRUE(win::ReadFile(h, fresh, kBuffer, &read, nullptr));
  ASSERT_EQ(read, data.size());
  EXPECT_EQ(std::memcmp(fresh, data.data(), data.size()), 0);
  std::free(fresh);
  win::CloseHandle(h);
}

TEST_F(Files, FilePointerMovesFromEachOriginAndRefusesTheImpossible) {
  Write("f.txt", "0123456789");
  win::HANDLE h = Open("D:\\f.txt", R | W, 0, win::OPEN_EXISTING);
  EXPECT_EQ(win::SetFilePointer(h, 4, nullptr, win::FILE_BEGIN), 4u);
  EXPECT_EQ(win::SetFilePointer(h, 2, nullptr, win::FILE_CURRENT), 6u);
  EXPECT_EQ(win::SetFilePointer(h, -3, nullptr, win::FILE_END), 7u);
  char c = 0;
  win::DWORD n = 0;
  win::ReadFile(h, &c, 1, &n, nullptr);
  EXPECT_EQ(c, '7');
  win::SetLastError(kSentinel);
  EXPECT_EQ(win::SetFilePointer(h, -11, nullptr, win::FILE_END), win::INVALID_SET_FILE_POINTER);
  EXPECT_EQ(win::GetLastError(), win::ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(win::SetFilePointer(h, 0, nullptr, win::FILE_CURRENT), 8u);  // stayed where it was
  EXPECT_EQ(win::SetFilePointer(h, 0, nullptr, 7), win::INVALID_SET_FILE_POINTER);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  // With a high part: 4 GiB past the start, stored back; the size stays that of the file.
  win::LONG high = 1;
  EXPECT_EQ(win::SetFilePointer(h, 5, &high, win::FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  win::DWORD sizeHigh = kSentinel;
  EXPECT_EQ(win::GetFileSize(h, &sizeHigh), 10u);
  EXPECT_EQ(sizeHigh, 0u);
  win::CloseHandle(h);
  win::SetLastError(kSentinel);
  EXPECT_EQ(win::GetFileSize(h, nullptr), win::INVALID_FILE_SIZE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(win::CloseHandle(h));
}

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
  // A name beginning with a dot is reported hidden, but it is an ordinary file to the copy, as on the
  // platform, where a name makes no file hidden.
  Write(".dot", "old");
  EXPECT_TRUE(win::CopyFileA("D:\\a.txt", "D:\\.dot", false));
  EXPECT_EQ(Read(".dot"), "new");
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
  sandbox_.MakeDir("d/sub");
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::CopyFileA(GetParam().source, GetParam().destination, false));
  EXPECT_EQ(win::GetLastError(), GetParam().error);
  EXPECT_EQ(Read("a.txt"), "source");
  EXPECT_EQ(Read("ro.txt"), "read-only");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailures,
    ::testing::Values(CopyFailure{"D:\\missing.txt", "D:\\b.txt", win::ERROR_FILE_NOT_FOUND},
                      CopyFailure{"D:\\no\\a.txt", "D:\\b.txt", win::ERROR_PATH_NOT_FOUND},
                      CopyFailure{"D:\\a.txt", "D:\\no\\b.txt", win::ERROR_PATH_NOT_FOUND},
                      CopyFailure{"D:\\a.txt", "D:\\ro.txt", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\a.txt", "D:\\sub", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\sub", "D:\\b.txt", win::ERROR_ACCESS_DENIED},
                      CopyFailure{"D:\\a.txt", "D:\\a.txt", win::ERROR_SHARING_VIOLATION}));

#if !defined(_WIN32)
// The POSIX hosts alone (host links and owners): a copy over a link replaces the file the link leads to
// and keeps the link; the replaced file keeps its owner where the host lets the caller set it (root).
TEST_F(Files, CopyOverALinkReplacesItsTargetKeepingTheLinkAndTheOwner) {
  Write("a.txt", "new");
  const std::string real = Write("real.txt", "old");
  ASSERT_EQ(symlink(real.c_str(), Host("link.txt").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(win::CopyFileA("D:\\a.txt", "D:\\link.txt", false));
  struct stat st;
  ASSERT_EQ(lstat(Host("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read("real.txt"), "new");
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}
#endif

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
  // A name spelled in other case, in a folder spelled so too, reaches the file all the same.
  Write("Data/Mixed.txt", "x");
  EXPECT_TRUE(win::DeleteFileA("D:\\DATA\\mixed.TXT"));
  EXPECT_FALSE(Exists("Data/Mixed.txt"));
}

#if !defined(_WIN32)
// The POSIX hosts alone (host links): a link is deleted itself, whether or not it leads anywhere, and its
// target stays; a link that stands for a folder is refused.
TEST_F(Files, DeleteRemovesALinkButNotOneToAFolder) {
  Write("target.txt", "keep");
  sandbox_.MakeDir("d/sub");
  ASSERT_EQ(symlink(Host("target.txt").c_str(), Host("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(Host("gone.txt").c_str(), Host("dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink(Host("sub").c_str(), Host("folder").c_str()), 0);
  EXPECT_TRUE(win::DeleteFileA("D:\\link.txt"));
  EXPECT_FALSE(Exists("link.txt"));
  EXPECT_EQ(Read("target.txt"), "keep");
  EXPECT_TRUE(win::DeleteFileA("D:\\dangling.txt"));
  EXPECT_FALSE(Exists("dangling.txt"));
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::DeleteFileA("D:\\folder"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists("folder"));
}
#endif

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

// ---- reserved device names ----

namespace {

// The folder's entries, to show that nothing was made in it.
std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

// NUL opens in every folder that exists, under any extension, reads as empty and takes every write;
// no host file is ever made in its place, by an open, a copy or a profile write, and a host file of
// such a name is never reached.
TEST_F(Files, NulIsTheNullDeviceInEveryFolder) {
  const bool posix = tavtest::PosixHost();
  if (posix) Write("nul", "a host file no open reaches");  // (the platform makes no file of that name)
  for (const char *name : {"NUL", "D:\\nul", "D:\\NUL.ini", "D:\\nul .txt", "\\\\.\\nul"}) {
    win::HANDLE h = Open(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, win::CREATE_ALWAYS);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE) << name;
    win::DWORD done = 0;
    EXPECT_TRUE(win::WriteFile(h, "abc", 3, &done, nullptr)) << name;
    EXPECT_EQ(done, 3u);
    char buffer[4];
    EXPECT_TRUE(win::ReadFile(h, buffer, sizeof buffer, &done, nullptr)) << name;
    EXPECT_EQ(done, 0u) << name;
    EXPECT_EQ(win::GetFileSize(h, nullptr), 0u) << name;
    win::CloseHandle(h);
  }
  EXPECT_EQ(Open("D:\\missing\\nul", win::GENERIC_READ, 0, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
  Write("f.txt", "x");
  // NUL takes a copy and a profile write, and keeps nothing: a later read gives the default.
  EXPECT_TRUE(win::CopyFileA("D:\\f.txt", "D:\\nul.txt", false));
  EXPECT_TRUE(win::CopyFileA("D:\\f.txt", "D:\\NUL", true));
  EXPECT_TRUE(win::WritePrivateProfileStringA("s", "k", "v", "D:\\nul.ini"));
  char value[8];
  const win::DWORD length = win::GetPrivateProfileStringA("s", "k", "def", value, sizeof value, "D:\\nul.ini");
  EXPECT_EQ_OR_WINE_DIVERGES(std::make_pair(length, std::string(value)), std::make_pair(win::DWORD{3}, std::string("def")),
                             "Wine's profile functions cache what was written to nul.ini and read it back; the "
                             "platform's NUL keeps nothing");
  EXPECT_FALSE(win::DeleteFileA("D:\\nul"));
  std::vector<std::string> entries = Entries(dir_);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, posix ? (std::vector<std::string>{"f.txt", "nul"}) : std::vector<std::string>{"f.txt"})
      << "nothing made";
  if (posix) {
    EXPECT_EQ(Read("nul"), "a host file no open reaches");
  }
}

// The other devices are absent, as on a machine without them, and are never host files either. The POSIX
// hosts alone: under Wine CON is the console (which a test has none of), and AUX and COM1 are the host's
// serial line, which depends on the machine.
TEST_F(Files, TheOtherDevicesAreAbsent) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the machine's own devices";
  for (const char *name : {"D:\\con", "D:\\PRN.txt", "D:\\aux", "D:\\COM1", "D:\\lpt9.log"}) {
    EXPECT_EQ(Open(name, win::GENERIC_WRITE, 0, win::CREATE_ALWAYS), win::INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND) << name;
  }
  Write("f.txt", "x");
  EXPECT_FALSE(win::CopyFileA("D:\\f.txt", "D:\\con", false));
  EXPECT_FALSE(win::WritePrivateProfileStringA("s", "k", "v", "D:\\CON"));
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f.txt"}) << "nothing made";
}
