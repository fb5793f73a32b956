// The program's and the system's locations, the current directory and the path tests, in a sandbox
// prefix with drives mapped to temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

fs::path Executable() {
  return fs::read_symlink("/proc/self/exe");
}

std::string WindowsForm(const std::string &host) {
  std::string s = "Z:" + host;
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::string CurrentPath() {
  char buf[kPath];
  std::memset(buf, '#', sizeof buf);
  GetCurrentPath(buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    d_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', d_);
    fs::create_directories(d_ + "/Data");
    sandbox_.WriteFile(d_ + "/Data/a.txt", "a");
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

  tavtest::Sandbox sandbox_;
  std::string d_;
  std::string saved_;
};

TEST_F(Locations, SystemAndWindowsDirectories) {
  char buf[kPath];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(GetWinSysPath(buf), 19u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\system32");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(GetWinPath(buf), 19u) << "the length of the system directory, not of what is left";
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  EXPECT_TRUE(std::all_of(buf + 10, buf + 19, [](char c) { return c == '\0'; })) << "cleared, not cut";
  EXPECT_EQ(buf[19], '\0');
  EXPECT_EQ(buf[20], '#');
}

// Runs also as the probe of ProgramPathsThatDoNotFitAreRefused, from a copy of this program.
TEST(ProgramLocations, FollowTheModuleFileName) {
  char full[kPath + 1] = {};
  const unsigned length = win::GetModuleFileNameA(nullptr, full, sizeof full);
  char dir[kPath], name[kPath], other[kPath];
  std::strcpy(dir, "untouched");
  std::strcpy(name, "untouched");
  const int app = GetAppPath(dir);
  const bool module = GetModuleName(name);
  std::printf("length=%u app=%d module=%d\n", length, app, module);
  if (length < kPath) {
    const std::string path(full);
    ASSERT_EQ(app, 0);
    ASSERT_TRUE(module);
    EXPECT_EQ(std::string(dir), path.substr(0, path.rfind('\\')));
    EXPECT_EQ(std::string(name), Executable().filename().string());
    std::strcpy(other, dir);
    EXPECT_EQ(IsAppPath(other), 0);
  } else {
    EXPECT_EQ(app, -1);
    EXPECT_FALSE(module);
    EXPECT_STREQ(dir, "untouched");
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(IsAppPath(""), -1);
    EXPECT_EQ(IsAppPath("Z:"), -1);
  }
}

TEST_F(Locations, ProgramInTheRootOfADrive) {
  sandbox_.MapDrive('p', Executable().parent_path().string());
  char dir[kPath], name[kPath];
  ASSERT_EQ(GetAppPath(dir), 0);
  EXPECT_STREQ(dir, "P:");
  ASSERT_TRUE(GetModuleName(name));
  EXPECT_EQ(std::string(name), Executable().filename().string());
  const std::pair<const char *, int> rows[] = {
      {"P:", 0}, {"p:", 0}, {"P:\\", -1}, {"P:\\a.ini", -1}, {"", -1}};
  for (const auto &[path, expected] : rows) EXPECT_EQ(IsAppPath(path), expected) << path;
}

TEST_F(Locations, ProgramInAFolderOfADrive) {
  sandbox_.MapDrive('q', Executable().parent_path().parent_path().string());
  const std::string folder = "Q:\\" + Executable().parent_path().filename().string();
  char dir[kPath];
  ASSERT_EQ(GetAppPath(dir), 0);
  EXPECT_EQ(std::string(dir), folder);
  std::string lower = folder;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  const std::pair<std::string, int> rows[] = {
      {folder, 0}, {lower, 0}, {folder + "\\", -1}, {folder + "\\a.ini", -1}, {"Q:", -1}};
  for (const auto &[path, expected] : rows) EXPECT_EQ(IsAppPath(path.c_str()), expected) << path;
}

TEST_F(Locations, ProgramPathsThatDoNotFitAreRefused) {
  // A copy of this program whose Windows name is longer than a path buffer.
  const fs::path deep = fs::path(sandbox_.Root()) / std::string(150, 'a') / std::string(150, 'b');
  fs::create_directories(deep);
  const fs::path copy = deep / Executable().filename();
  fs::copy_file(Executable(), copy);
  ASSERT_GE(WindowsForm(copy.string()).size(), kPath);
  const tavtest::ChildResult r =
      tavtest::RunProgram({copy.string(), "--gtest_filter=ProgramLocations.FollowTheModuleFileName"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" app=-1 module=0"), std::string::npos) << r.out;
}

TEST_F(Locations, CurrentPathAndItsLimit) {
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  EXPECT_EQ(CurrentPath(), "D:\\Data");
  ASSERT_EQ(win::_chdir("D:\\"), 0);
  EXPECT_EQ(CurrentPath(), "D:\\");
  // 253 characters are reported; 254 or more (the query takes 254 bytes with the NUL) leave "".
  const std::string a(200, 'a');
  for (std::size_t length : {253u, 254u, 255u}) {
    const std::string b(length - 3 - a.size() - 1, 'b');
    fs::create_directories(d_ + "/" + a + "/" + b);
    const std::string name = "D:\\" + a + "\\" + b;
    ASSERT_EQ(name.size(), length);
    ASSERT_EQ(win::_chdir(name.c_str()), 0) << length;
    EXPECT_EQ(CurrentPath(), length < 254 ? name : "") << length;
  }
}

TEST_F(Locations, SetPath) {
  struct Row {
    const char *start;  // made current first (a drive's root or directory)
    const char *path;
    int drive;            // expected afterwards
    const char *current;  // GetCurrentPath afterwards
  } rows[] = {
      {"C:\\", "D:\\Data", 4, "D:\\Data"},
      {"C:\\", "d:\\data", 4, "D:\\Data"},  // no drive selected; the directory change makes D current
      {"C:\\", "d:\\missing", 3, "C:\\"},   // neither step acts
      {"C:\\", "D:\\Missing", 4, "D:\\"},   // the drive, on its root: it was never current before
      {"C:\\", "Q:\\x", 3, "C:\\"},         // a drive with no link
      {"D:\\Data", "..", 4, "D:\\"},
      {"C:\\", "", 3, "C:\\"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.start) + " then " + row.path);
    tavtest::Sandbox fresh;  // a new prefix: every drive starts on its root
    fresh.MapDrive('d', d_);
    ASSERT_EQ(win::_chdir(row.start), 0);
    SetPath(row.path);
    EXPECT_EQ(win::_getdrive(), row.drive);
    EXPECT_EQ(CurrentPath(), row.current);
    ASSERT_EQ(chdir(saved_.c_str()), 0);
  }
  // A missing directory on a drive that was current before leaves it on its last directory.
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  ASSERT_EQ(win::_chdir("C:\\WINDOWS"), 0);
  SetPath("D:\\Missing");
  EXPECT_EQ(win::_getdrive(), 4);
  EXPECT_EQ(CurrentPath(), "D:\\Data");
}

TEST_F(Locations, CheckFileExist) {
  const std::pair<const char *, int> rows[] = {
      {"D:\\Data\\a.txt", 0},   {"d:\\DATA\\A.TXT", 0},   {"D:\\Data", 0},    {"D:\\", 0},
      {"D:\\Data\\b.txt", 255}, {"D:\\None\\a.txt", 255}, {"Q:\\a.txt", 255}, {"", 255},
  };
  for (const auto &[path, expected] : rows) EXPECT_EQ(CheckFileExist(path), expected) << path;
}

TEST_F(Locations, WindowsAndSystemPathTests) {
  struct Row {
    std::string path;
    int win;
    int sys;
  } rows[] = {
      {"C:\\WINDOWS\\win.ini", 0, -1},
      {"C:\\WINDOWS\\system32\\drivers\\x.sys", 0, 0},
      {"C:\\WINDOWS\\system32\\a.dll", 0, 0},
      {"C:\\WINDOWS\\system\\a.dll", 0, 0},
      {"C:\\WINDOWS\\systemx\\a.dll", 0, 0},  // the text is a prefix of the directory's name
      {"C:\\WINDOWS\\System32\\a.dll", 0, -1},
      {"C:\\WINDOWS\\system32", 0, -1},  // its directory part is C:\WINDOWS
      {"C:\\WINDOWS", -1, -1},
      {"C:\\WINDOWS\\", 0, -1},
      {"C:\\WINDOWS2\\a.ini", 0, -1},
      {"c:\\windows\\win.ini", -1, -1},
      {"D:\\C:\\WINDOWS\\x.ini", 0, -1},  // found anywhere
      {"win.ini", -1, -1},
      {"", -1, -1},
      {"C:\\WINDOWS\\system32\\" + std::string(300, 'x'), -1, -1},  // no path: longer than a buffer
  };
  for (const Row &row : rows) {
    EXPECT_EQ(IsWinPath(row.path.c_str()), row.win) << row.path;
    EXPECT_EQ(IsSysPath(row.path.c_str()), row.sys) << row.path;
  }
}

}  // namespace
