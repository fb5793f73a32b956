// Where the program lies, seen through drives mapped to its folders, and a program path too long for a
// buffer: both need the POSIX layer, which names a running program by the mapped drives of the moment
// (Windows keeps the name it was started by) and a copy of a suite run as a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

class Locations : public ::testing::Test {
 protected:
  tavtest::Sandbox sandbox_;
};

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
  // The probe is a test of the portable locations suite, built beside this one.
  const fs::path probe = Executable().parent_path() / "unit_paths_locations_test";
  const fs::path copy = deep / probe.filename();
  fs::copy_file(probe, copy);
  ASSERT_GE(WindowsForm(copy.string()).size(), kPath);
  const tavtest::ChildResult r =
      tavtest::RunProgram({copy.string(), "--gtest_filter=ProgramLocations.FollowTheModuleFileName"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" app=-1 module=0"), std::string::npos) << r.out;
}

}  // namespace
