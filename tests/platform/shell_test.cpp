// ShellExecuteA: the file reaches a stand-in xdg-open as one argument, in the working directory
// asked for, and the results follow the platform's convention.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = fs::canonical(sandbox_.MakeDir("d")).string();
    sandbox_.MapDrive('d', d_);
    sandbox_.WriteFile(d_ + "/Help/index.html", "<html/>");
    bin_ = sandbox_.MakeDir("bin");
    record_ = sandbox_.Root() + "/opened";
  }

  // A stand-in for xdg-open that records its working directory and arguments, then exits with `code`.
  void InstallOpener(int code) {
    const std::string script = bin_ + "/xdg-open";
    sandbox_.WriteFile(script, "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                   record_ + "'\nexit " + std::to_string(code) + "\n");
    chmod(script.c_str(), 0755);
  }

  // ShellExecuteA in a child whose PATH holds only the stand-in's folder; returns its result.
  int Execute(const char *verb, const char *file, const char *directory) {
    const tavtest::ChildResult r = tavtest::RunInChild([&] {
      setenv("PATH", bin_.c_str(), 1);
      const auto result = reinterpret_cast<std::intptr_t>(
          win::ShellExecuteA(nullptr, verb, file, "#3.1", directory, win::SW_HIDE));
      std::printf("%d", static_cast<int>(result));
      return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::atoi(r.out.c_str());
  }

  std::string Recorded() const {
    return fs::exists(record_) ? tavtest::Sandbox::ReadFile(record_) : "<not run>";
  }

  tavtest::Sandbox sandbox_;
  std::string d_, bin_, record_;
};

TEST_F(Shell, OpensTheDocumentInTheWorkingDirectory) {
  InstallOpener(0);
  EXPECT_GT(Execute(nullptr, "D:\\Help\\index.html", "c:\\"), 32);
  const std::string driveC = fs::canonical(sandbox_.Prefix() + "/drive_c").string();
  EXPECT_EQ(Recorded(), driveC + "\n1\n" + d_ + "/Help/index.html\n") << "no parameters for a document";
  // A relative document is looked for in the working directory; verbs are compared without case.
  EXPECT_GT(Execute("Open", "help\\INDEX.HTML", "D:\\"), 32);
  EXPECT_EQ(Recorded(), d_ + "\n1\n" + d_ + "/Help/index.html\n");
}

TEST_F(Shell, NamesReachTheOpenerAsOneArgumentAndNoShell) {
  InstallOpener(0);
  // Every byte a shell reads as syntax that the platform allows in a name (it forbids '"' and '|').
  const std::string odd = "a b;$(touch pwned)`touch pwned2`'&.html";
  sandbox_.WriteFile(d_ + "/" + odd, "x");
  EXPECT_GT(Execute(nullptr, ("D:\\" + odd).c_str(), "D:\\"), 32);
  EXPECT_EQ(Recorded(), d_ + "\n1\n" + d_ + "/" + odd + "\n");
  EXPECT_FALSE(fs::exists(d_ + "/pwned"));
  EXPECT_FALSE(fs::exists(d_ + "/pwned2"));
}

TEST_F(Shell, FailuresGiveSmallValues) {
  InstallOpener(0);
  EXPECT_EQ(Execute(nullptr, "D:\\Help\\missing.html", "c:\\"), win::SE_ERR_FNF);
  EXPECT_EQ(Execute(nullptr, "D:\\NoHelp\\index.html", "c:\\"), win::SE_ERR_PNF);
  EXPECT_EQ(Execute(nullptr, "D:\\Help\\index.html", "D:\\NoSuchDir"), win::SE_ERR_PNF);
  EXPECT_EQ(Execute(nullptr, "", nullptr), win::SE_ERR_FNF);
  EXPECT_EQ(Execute("print", "D:\\Help\\index.html", nullptr), win::SE_ERR_NOASSOC);
  EXPECT_EQ(Recorded(), "<not run>");
  InstallOpener(3);  // xdg-open: no application for the file
  EXPECT_EQ(Execute(nullptr, "D:\\Help\\index.html", nullptr), win::SE_ERR_NOASSOC);
  InstallOpener(2);  // xdg-open: no such file
  EXPECT_EQ(Execute(nullptr, "D:\\Help\\index.html", nullptr), win::SE_ERR_FNF);
  fs::remove(bin_ + "/xdg-open");
  EXPECT_EQ(Execute(nullptr, "D:\\Help\\index.html", nullptr), win::SE_ERR_NOASSOC) << "no opener";
}

}  // namespace
