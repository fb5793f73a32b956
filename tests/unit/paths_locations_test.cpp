// The program's and the system's locations, the current directory and the path tests, in a sandbox
// prefix with drives mapped to temporary folders. The system's own directories are the platform's:
// C:\WINDOWS on the POSIX layer, wherever Windows (or Wine) keeps them elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

std::string CurrentPath() {
  char buf[kPath];
  std::memset(buf, '#', sizeof buf);
  GetCurrentPath(buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    d_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', d_);
    fs::create_directories(d_ + "/Data");
    sandbox_.WriteFile(d_ + "/Data/a.txt", "a");
  }
  void TearDown() override { fs::current_path(saved_); }

  tavtest::Sandbox sandbox_;
  std::string d_;
  fs::path saved_;
};

TEST_F(Locations, SystemAndWindowsDirectories) {
  const std::string system = tavtest::SystemDirectory();
  const std::string windows = tavtest::WindowsDirectory();
  if (tavtest::PosixHost()) {
    EXPECT_EQ(system, "C:\\WINDOWS\\system32");
  }
  ASSERT_FALSE(windows.empty()) << system;
  ASSERT_LT(system.size() + 1, kPath);
  char buf[kPath];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(GetWinSysPath(buf), system.size());
  EXPECT_EQ(std::string(buf), system);
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(GetWinPath(buf), system.size()) << "the length of the system directory, not of what is left";
  EXPECT_EQ(std::string(buf), windows);
  EXPECT_TRUE(std::all_of(buf + windows.size(), buf + system.size(), [](char c) { return c == '\0'; }))
      << "cleared, not cut";
  EXPECT_EQ(buf[system.size()], '\0');
  EXPECT_EQ(buf[system.size() + 1], '#');
}

// Runs also as the probe of ProgramPathsThatDoNotFitAreRefused (paths_locations_drives_test.cpp), from a
// copy of this program.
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
    EXPECT_EQ(std::string(name), fs::path(tavtest::ProgramFile()).filename().string());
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
      {"C:\\", "d:\\data", 4, "d:\\data"},  // no drive selected; the directory change makes D current
      {"C:\\", "D:\\DATA.\\", 4, "D:\\DATA"},  // spelt as given, normalised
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
    // The platform keeps a current directory in the spelling it was named in.
    EXPECT_EQ(CurrentPath(), row.current);
    fs::current_path(saved_);
  }
  // On Windows a drive belongs to the whole session: the fresh sandboxes above took D: away again.
  sandbox_.MapDrive('d', d_);
  // A missing directory on a drive that was current before leaves it on its last directory.
  ASSERT_EQ(win::_chdir("D:\\Data"), 0);
  ASSERT_EQ(win::_chdir(tavtest::WindowsDirectory().c_str()), 0);
  SetPath("D:\\Missing");
  EXPECT_EQ(win::_getdrive(), 4);
  EXPECT_EQ_OR_WINE_DIVERGES(CurrentPath(), std::string("D:\\Data"),
                             "Wine's runtime _chdir does not record a drive's directory in its \"=D:\" "
                             "variable, so _chdrive returns to the drive's root; Windows' runtime records it");
}

TEST_F(Locations, CheckFileExist) {
  const std::pair<const char *, int> rows[] = {
      {"D:\\Data\\a.txt", 0},   {"d:\\DATA\\A.TXT", 0},   {"D:\\Data", 0},    {"D:\\", 0},
      {"D:\\Data\\b.txt", 255}, {"D:\\None\\a.txt", 255}, {"Q:\\a.txt", 255}, {"", 255},
      // As the platform normalises and refuses names, and its reserved devices exist in any folder.
      {"D:\\Data\\a.txt.", 0},  {"D:\\Data\\a.txt ", 0},  {"D:\\Data.\\a.txt", 0}, {"D:\\Data\\", 0},
      {"D:\\Data\\a.txt\\", 255}, {"D:\\Data\\a<b", 255},  {"D:\\Data\\a|b", 255},
      {"NUL", 0},                {"D:\\Data\\nul.ini", 0}, {"C:\\WINDOWS\\con", 0}, {"D:\\None\\nul", 255},
  };
  for (const auto &[path, expected] : rows) EXPECT_EQ(CheckFileExist(path), expected) << path;
}

// A folder's name matches without regard to the case of non-ASCII letters too (spelt in the platform's
// ANSI code page: UTF-8 on the POSIX layer, Windows-1252 where Wine runs the Windows build).
TEST_F(Locations, NonAsciiLettersMatchInEitherCase) {
#if defined(_WIN32)
  const std::string upper = "\xC4pfel", lower = "\xE4PFEL";
#else
  const std::string upper = "\xC3\x84pfel", lower = "\xC3\xA4PFEL";
#endif
  ASSERT_TRUE(fs::create_directory(d_ + "/" + upper));
  EXPECT_EQ(CheckFileExist(("D:\\" + lower).c_str()), 0);
  EXPECT_EQ(win::lstrcmpiA(("D:\\" + upper).c_str(), ("D:\\" + lower).c_str()), 0);
  SetPath(("D:\\" + lower).c_str());
  EXPECT_EQ(CurrentPath(), "D:\\" + lower) << "spelt as given";
}

TEST_F(Locations, WindowsAndSystemPathTests) {
  const std::string w = tavtest::WindowsDirectory();  // C:\WINDOWS on the POSIX layer
  const std::string s = tavtest::SystemDirectory();   // w + "\system32"
  ASSERT_FALSE(w.empty());
  ASSERT_EQ(s, w + "\\system32");
  std::string lower = w;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Row {
    std::string path;
    int win;
    int sys;
  } rows[] = {
      {w + "\\win.ini", 0, -1},
      {s + "\\drivers\\x.sys", 0, 0},
      {s + "\\a.dll", 0, 0},
      {w + "\\system\\a.dll", 0, 0},
      {w + "\\systemx\\a.dll", 0, 0},  // the text is a prefix of the directory's name
      {w + "\\System32\\a.dll", 0, -1},
      {s, 0, -1},  // its directory part is the Windows directory
      {w, -1, -1},
      {w + "\\", 0, -1},
      {w + "2\\a.ini", 0, -1},
      {lower + "\\win.ini", -1, -1},
      {"D:\\" + w + "\\x.ini", 0, -1},  // found anywhere
      {"win.ini", -1, -1},
      {"", -1, -1},
      {s + "\\" + std::string(300, 'x'), -1, -1},  // no path: longer than a buffer
  };
  for (const Row &row : rows) {
    EXPECT_EQ(IsWinPath(row.path.c_str()), row.win) << row.path;
    EXPECT_EQ(IsSysPath(row.path.c_str()), row.sys) << row.path;
  }
}

}  // namespace
