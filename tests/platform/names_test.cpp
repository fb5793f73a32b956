// The name resolver: drive, rooted, relative, \\?\ and share names, case-insensitive lookup, the limits
// on lengths, and the reverse mapping of host paths to the most specific drive.
// (name_rules_test.cpp checks the same rules through the public services, on every host and under Wine.)
#include "names/names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using win::posix::ResolvedName;
using win::posix::ResolveName;

class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', d_);
    sandbox_.WriteFile(d_ + "/Data/Report.TXT", "r");
    drive_ = sandbox_.Prefix() + "/dosdevices/d:";
  }
  tavtest::Sandbox sandbox_;
  std::string d_;      // the host folder of drive D:
  std::string drive_;  // D:'s root as the resolver spells it
};

struct FoundRow {
  const char *name;
  const char *host;     // below D:'s link
  const char *windows;  // the full Windows name with the spelling found on disk
  bool exists;
  bool parentExists;
};

TEST_F(Names, ResolveDriveNamesComponentByComponent) {
  const FoundRow rows[] = {
      {"D:\\Data\\Report.TXT", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"d:\\data\\report.txt", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"D:/data/REPORT.txt", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"D:\\Data\\.\\..\\data\\\\Report.TXT", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"D:\\..\\..\\..\\Data\\Report.TXT", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"D:\\data\\..\\..", "", "D:\\", true, true},
      {"D:", "", "D:\\", true, true},
      {"D:\\DATA\\New.txt", "/Data/New.txt", "D:\\Data\\New.txt", false, true},
      {"D:\\Missing\\New.txt", "/Missing/New.txt", "D:\\Missing\\New.txt", false, false},
      {"D:\\Data\\Report.TXT\\x", "/Data/Report.TXT/x", "D:\\Data\\Report.TXT\\x", false, false},
      {"\\\\?\\D:\\Data\\Report.TXT", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"\\\\?\\d:\\data\\report.txt", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"\\\\?\\D:\\Data\\", "/Data", "D:\\Data", true, true},
      {"D:\\Data\\Report.TXT. .", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"D:\\Data.\\Report.TXT", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"\\\\.\\D:\\Data\\..\\Data\\Report.TXT.", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"//?/D:/Data/Report.TXT.", "/Data/Report.TXT", "D:\\Data\\Report.TXT", true, true},
      {"\\\\?\\D:\\Data\\Report.TXT.", "/Data/Report.TXT.", "D:\\Data\\Report.TXT.", false, true},
      {"D:\\Data\\", "/Data", "D:\\Data", true, true},  // a folder's name, then a separator
      {"D:\\Missing\\nul", "/Missing/nul", "D:\\Missing\\nul", false, false},  // no folder, no device
  };
  for (const FoundRow &row : rows) {
    ResolvedName r;
    ASSERT_EQ(ResolveName(row.name, &r), win::ERROR_SUCCESS) << row.name;
    EXPECT_EQ(r.host, drive_ + row.host) << row.name;
    EXPECT_EQ(r.windows, row.windows) << row.name;
    EXPECT_EQ(r.exists, row.exists) << row.name;
    EXPECT_EQ(r.parentExists, row.parentExists) << row.name;
  }
}

TEST_F(Names, RefuseWhatNamesNoFileOfADrive) {
  fs::create_directory_symlink(sandbox_.Root() + "/gone", sandbox_.Prefix() + "/dosdevices/e:");
  const std::pair<const char *, win::DWORD> rows[] = {
      {"", win::ERROR_PATH_NOT_FOUND},
      {"Q:\\x", win::ERROR_PATH_NOT_FOUND},  // no link
      {"E:\\x", win::ERROR_PATH_NOT_FOUND},  // a link whose target is missing
      {"\\\\?\\D:\\Data\\..\\..\\x", win::ERROR_INVALID_NAME},
      {"\\\\?\\D:\\.\\Data", win::ERROR_INVALID_NAME},
      {"\\\\?\\D:\\Data/Report.TXT", win::ERROR_INVALID_NAME},
      {"\\\\?\\D:\\Data\\\\Report.TXT", win::ERROR_INVALID_NAME},
      {"\\\\?\\D:Data", win::ERROR_INVALID_NAME},
      {"\\\\?\\\\Data\\a.txt", win::ERROR_INVALID_NAME},
      {"\\\\?\\Data", win::ERROR_INVALID_NAME},
      {"\\\\.\\PIPE\\x", win::ERROR_INVALID_NAME},
      {"D:\\Data\\Report.TXT\\", win::ERROR_INVALID_NAME},  // a file's name, then a separator
      {"D:\\Data\\Report.TXT.\\", win::ERROR_INVALID_NAME},
      {"D:\\Data\\a|b", win::ERROR_INVALID_NAME},
      {"D:\\Data\\a:b", win::ERROR_INVALID_NAME},
      {"D:\\Data\\nul", win::ERROR_FILE_NOT_FOUND},  // a device: no host path
      {"\\\\server", win::ERROR_INVALID_NAME},
      {"\\\\..\\..\\x", win::ERROR_INVALID_NAME},
      {"\\\\nosuch\\share\\x", win::ERROR_PATH_NOT_FOUND},
  };
  for (const auto &[name, code] : rows) {
    std::string host = "sentinel";
    EXPECT_EQ(ResolveName(name, &host), code) << name;
  }
}

TEST_F(Names, ExactSpellingWinsOverOtherCases) {
  sandbox_.WriteFile(d_ + "/Two/abc", "lower");
  sandbox_.WriteFile(d_ + "/Two/ABC", "upper");
  const std::pair<const char *, const char *> rows[] = {
      {"D:\\Two\\abc", "/Two/abc"},
      {"D:\\Two\\ABC", "/Two/ABC"},
      {"D:\\two\\Abc", "/Two/ABC"},  // no exact entry: the first in byte order
  };
  for (const auto &[name, host] : rows) {
    std::string h;
    ASSERT_EQ(ResolveName(name, &h), win::ERROR_SUCCESS) << name;
    EXPECT_EQ(h, drive_ + host) << name;
  }
}

TEST_F(Names, LengthsAtTheLimits) {
  const std::string n255(255, 'n'), n256(256, 'n');
  std::string host;
  ASSERT_EQ(ResolveName(("D:\\" + n255).c_str(), &host), win::ERROR_SUCCESS);
  const int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0666);
  EXPECT_GE(fd, 0) << "a 255-byte name can be created";
  if (fd >= 0) close(fd);
  EXPECT_EQ(ResolveName(("D:\\" + n256).c_str(), &host), win::ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(ResolveName(("\\\\?\\D:\\" + n256).c_str(), &host), win::ERROR_FILENAME_EXCED_RANGE);

  // Full names below MAX_PATH (260) only, also when they are made full from shorter ones.
  const std::string dir(200, 'a');
  const std::string at259 = "D:\\" + dir + "\\" + std::string(259 - 4 - dir.size(), 'b');
  ASSERT_EQ(at259.size(), 259u);
  EXPECT_EQ(ResolveName(at259.c_str(), &host), win::ERROR_SUCCESS);
  EXPECT_EQ(ResolveName((at259 + "b").c_str(), &host), win::ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(ResolveName(("D:\\x\\..\\" + at259.substr(3)).c_str(), &host), win::ERROR_FILENAME_EXCED_RANGE)
      << "the name as given is too long";
  // \\?\ names too: only the platform's Unicode functions lift the limit for them.
  const std::string deep = "\\\\?\\D:\\" + dir + "\\" + dir;
  EXPECT_EQ(ResolveName(deep.c_str(), &host), win::ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Names, SharesResolveUnderUnc) {
  const std::string share = sandbox_.MakeShare("Srv", "Share");
  sandbox_.WriteFile(share + "/Docs/a.txt", "a");
  const std::pair<const char *, const char *> rows[] = {
      {"\\\\srv\\share\\docs\\A.TXT", "/Docs/a.txt"},         {"//Srv/Share/Docs/a.txt", "/Docs/a.txt"},
      {"\\\\srv\\share\\..\\..\\Docs\\a.txt", "/Docs/a.txt"},  // .. stays inside the share
      {"\\\\?\\UNC\\srv\\share\\Docs\\a.txt", "/Docs/a.txt"}, {"\\\\srv\\share", ""},
  };
  for (const auto &[name, host] : rows) {
    ResolvedName r;
    ASSERT_EQ(ResolveName(name, &r), win::ERROR_SUCCESS) << name;
    EXPECT_EQ(r.host, share + host) << name;
    EXPECT_TRUE(r.exists) << name;
  }
  std::string h;
  EXPECT_EQ(ResolveName("\\\\srv\\other\\a.txt", &h), win::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(ResolveName("\\\\?\\UNC\\srv\\share\\..\\x", &h), win::ERROR_INVALID_NAME);
}

TEST_F(Names, HostPathsMapBackToTheMostSpecificDrive) {
  sandbox_.MapDrive('f', d_ + "/Data");
  const std::string share = sandbox_.MakeShare("Srv", "Share");
  const std::pair<std::string, std::string> rows[] = {
      {d_ + "/Data", "F:\\"},
      {d_ + "/Data/Report.TXT", "F:\\Report.TXT"},
      {d_, "D:\\"},
      {drive_ + "/Data/../Data/Report.TXT", "F:\\Report.TXT"},  // links and .. settled first
      {sandbox_.Prefix() + "/drive_c/WINDOWS/system32", "C:\\WINDOWS\\system32"},
      {share + "/x", "\\\\Srv\\Share\\x"},
      {"/", "Z:\\"},
      {"/no/such/file", "Z:\\no\\such\\file"},
  };
  for (const auto &[host, name] : rows) {
    std::string got;
    ASSERT_TRUE(win::posix::HostToWindowsName(host, &got)) << host;
    EXPECT_EQ(got, name) << host;
  }
  std::string got;
  EXPECT_FALSE(win::posix::HostToWindowsName("relative/x", &got));
  fs::remove(sandbox_.Prefix() + "/dosdevices/z:");
  EXPECT_FALSE(win::posix::HostToWindowsName("/usr", &got)) << "no drive contains it";
}

TEST_F(Names, PrefixIsCreatedOnFirstUse) {
  const std::string prefix = win::posix::PrefixFolder();
  EXPECT_EQ(prefix, sandbox_.Prefix());
  EXPECT_EQ(fs::read_symlink(prefix + "/dosdevices/c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(prefix + "/dosdevices/z:"), "/");
  EXPECT_TRUE(fs::is_directory(prefix + "/drive_c/WINDOWS/system32"));
  std::string host;
  ASSERT_EQ(ResolveName("c:\\windows\\SYSTEM32", &host), win::ERROR_SUCCESS);
  EXPECT_EQ(host, prefix + "/dosdevices/c:/WINDOWS/system32");
  // A drive the user unmaps stays unmapped.
  fs::remove(prefix + "/dosdevices/c:");
  win::posix::PrefixFolder();
  EXPECT_EQ(ResolveName("C:\\WINDOWS", &host), win::ERROR_PATH_NOT_FOUND);
}

// The exact host path is the name's components as written below its drive's link, in a caller's buffer:
// refused with not a byte written when it and its NUL do not fit (roomy, exact, one short).
TEST_F(Names, ExactHostPathFillsABufferOnlyWhenThePathFits) {
  const std::pair<const char *, const char *> rows[] = {
      {"D:\\Data\\Report.TXT", "/Data/Report.TXT"},
      {"d:/data/./new.txt", "/data/new.txt"},
      {"\\\\?\\D:\\Data", "/Data"},
  };
  for (const auto &[name, below] : rows) {
    const std::string path = drive_ + below;
    for (const std::size_t size : {path.size() + 2, path.size() + 1, path.size()}) {
      std::vector<char> buffer(path.size() + 2, '#');
      const win::DWORD code = win::posix::ExactHostPath(name, buffer.data(), size);
      if (size > path.size()) {
        ASSERT_EQ(code, win::ERROR_SUCCESS) << name;
        EXPECT_EQ(buffer.data(), path) << name;
        EXPECT_EQ(buffer.back(), '#') << name;
      } else {
        EXPECT_EQ(code, win::ERROR_FILENAME_EXCED_RANGE) << name;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()).find_first_not_of('#'), std::string::npos)
            << name;
      }
    }
  }
  char buffer[PATH_MAX];
  EXPECT_EQ(win::posix::ExactHostPath("\\\\srv\\share\\x", buffer, sizeof buffer), win::ERROR_PATH_NOT_FOUND);
}

// The prefix follows the environment at every call: a value set anew, a string given to putenv and
// edited in place, and the variable removed (the home folder's .tavutils then).
TEST_F(Names, PrefixFollowsEveryChangeOfTheEnvironment) {
  const std::string home = sandbox_.MakeDir("home");
  const char *savedHome = std::getenv("HOME");
  const std::string oldHome = savedHome ? savedHome : "";
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(win::posix::PrefixFolder(), sandbox_.Prefix());
  const std::string other = sandbox_.MakeDir("other");
  setenv("TAVUTILS_PREFIX", other.c_str(), 1);
  EXPECT_EQ(win::posix::PrefixFolder(), other);
  EXPECT_TRUE(fs::is_symlink(other + "/dosdevices/z:"));
  static char entry[4096];
  std::snprintf(entry, sizeof entry, "TAVUTILS_PREFIX=%s", sandbox_.Prefix().c_str());
  putenv(entry);
  EXPECT_EQ(win::posix::PrefixFolder(), sandbox_.Prefix());
  entry[std::strlen(entry) - 1] = '\0';  // the same string, one byte shorter
  EXPECT_EQ(win::posix::PrefixFolder(), sandbox_.Prefix().substr(0, sandbox_.Prefix().size() - 1));
  unsetenv("TAVUTILS_PREFIX");
  EXPECT_EQ(win::posix::PrefixFolder(), home + "/.tavutils");
  setenv("TAVUTILS_PREFIX", sandbox_.Prefix().c_str(), 1);  // before entry goes: the sandbox restores it
  if (savedHome)
    setenv("HOME", oldHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
