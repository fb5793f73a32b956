// ShowHtmlHelp: the page Help\index.html beside the program, opened through the shell, and nothing at
// all when the program directory is unknown or the page's name would not fit a path buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

fs::path Executable() {
  return fs::read_symlink("/proc/self/exe");
}

// Runs as it stands, and as the probe of the copies placed below: whatever the program's folder, the
// page beside it is opened exactly when its name fits and exists.
TEST(HelpPage, OpensThePageBesideTheProgram) {
  tavtest::Sandbox sandbox;
  const std::string bin = sandbox.MakeDir("bin"), record = sandbox.Root() + "/opened";
  sandbox.WriteFile(bin + "/xdg-open", "#!/bin/sh\n{ pwd; echo \"$#\"; echo \"$1\"; } > '" + record + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);

  char app[kPath];
  const bool known = GetAppPath(app) == 0;
  const fs::path page = Executable().parent_path() / "Help" / "index.html";
  const bool opens =
      known && std::strlen(app) + std::strlen("\\Help\\index.html") < kPath && fs::exists(page);
  const tavtest::ChildResult r = tavtest::RunInChild([&] {
    setenv("PATH", bin.c_str(), 1);
    ShowHtmlHelp("not used");
    return 0;
  });
  ASSERT_EQ(r.exitCode, 0);
  if (opens) {
    EXPECT_EQ(tavtest::Sandbox::ReadFile(record), fs::canonical(sandbox.Prefix() + "/drive_c").string() +
                                                      "\n1\n" + fs::canonical(page).string() + "\n");
  } else {
    EXPECT_FALSE(fs::exists(record));
  }
  std::printf("help=%s\n", opens ? "opened" : "none");
}

// Copies this program into `folder` under `name`, with a help page beside it, and runs its probe.
std::string RunCopy(const fs::path &folder, const std::string &name) {
  fs::create_directories(folder / "Help");
  std::FILE *f = std::fopen((folder / "Help" / "index.html").c_str(), "w");
  std::fclose(f);
  fs::copy_file(Executable(), folder / name);
  const tavtest::ChildResult r =
      tavtest::RunProgram({(folder / name).string(), "--gtest_filter=HelpPage.OpensThePageBesideTheProgram"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return r.out;
}

// The length of the Windows name Z:\... of a host folder.
std::size_t WindowsLength(const fs::path &host) {
  return 2 + host.string().size();
}

TEST(HelpPage, FollowsTheProgramAndItsLimits) {
  tavtest::Sandbox sandbox;
  const fs::path root = fs::canonical(sandbox.Root());
  EXPECT_NE(RunCopy(root / "app", "tool").find("help=opened"), std::string::npos);

  // The program's path fits, but the page's name (16 more characters) would not.
  const fs::path a = root / std::string(120, 'a');
  const fs::path tight = a / std::string(245 - WindowsLength(a) - 1, 'b');
  ASSERT_EQ(WindowsLength(tight), 245u);
  EXPECT_NE(RunCopy(tight, "t").find("help=none"), std::string::npos);

  // The program directory is unknown: the program's own path does not fit.
  const fs::path deep = root / std::string(150, 'a') / std::string(150, 'b');
  EXPECT_NE(RunCopy(deep, "tool").find("help=none"), std::string::npos);
}

}  // namespace
