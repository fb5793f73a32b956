// WriteLog, WriteErrorLogByName and GetPathErrorLogByName, from a program placed under a mapped drive, at a
// stopped clock. diag_logfile_now_test.cpp checks them from the running suite itself, on every platform.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "system/hooks.h"
#include "support/program_copy.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// As a copy of this suite placed under a mapped drive, the suite makes one library call at the clock
// reading TAVTEST_CLOCK and ends with its result before any test runs.
int ActAsLoggingProgram(const std::string &role) {
  // The clock is stopped before the library call because both the month in the log's name and the
  // stamp in the line come from it. Without TAVTEST_CLOCK the running clock stays in use, which
  // the drive Z test relies on.
  if (const char *clock = std::getenv("TAVTEST_CLOCK")) win::posix::SetFixedClock(std::atoll(clock));
  const char *message = std::getenv("TAVTEST_LOG_MESSAGE");
  const char *name = std::getenv("TAVTEST_LOG_NAME");
  if (role == "log") return WriteLog(message);
  if (role == "error") return WriteErrorLogByName(message, name);
  if (role == "path") {
    char path[TAVUTILS_PATH_SIZE];
    // The buffer starts as 255 '#' characters and a terminator. A call that left it alone would
    // print those, so empty output shows that the call itself stored an empty string. The
    // terminator also keeps fputs inside the array.
    std::memset(path, '#', sizeof path - 1);
    path[sizeof path - 1] = '\0';
    const int result = GetPathErrorLogByName(name, path);
    std::fputs(path, stdout);
    return result;
  }
  // An unknown role ends with 100, which the tests can tell from success (0) and from a failed
  // call (255).
  return 100;
}

// The initializer of this constant runs before main, so a copy leaves through std::exit without
// starting the test framework. In the ordinary suite the role is null and the constant is just 0.
const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole()) std::exit(ActAsLoggingProgram(role));
  return 0;
}();

namespace fs = std::filesystem;

// Day, month, hour, minute and second all have one digit here, so a missing leading zero would
// show: the stamp must read 05.07.2001 09:04:07.
constexpr long long kJuly5 = 994323847;    // 5 July 2001, 09:04:07 UTC
// The first second of a month, where the log must already carry the new month in its name.
constexpr long long kAugust1 = 996624000;  // 1 August 2001, 00:00:00 UTC

// Each test has its own drive D:. The calls run in a child process because the logs are placed and
// named after the running program, so Install must come before any call.
class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', drive_);
  }

  // Places a copy of this suite at `relative` on drive D: ("Tools/SpoolPeek.exe" is D:\Tools\SpoolPeek.exe).
  void Install(const std::string &relative) {
    // Run starts whatever was installed last. An earlier copy and its logs stay on the drive.
    program_ = drive_ + "/" + relative;
    tavtest::CopySuiteTo(program_);
  }

  struct Call {
    std::string call;
    const char *message = nullptr;
    const char *name = nullptr;
    long long clock = kJuly5;
  };

  tavtest::ChildResult Run(const Call &c) {
    // TZ=UTC0 makes local time equal UTC, so the expected stamps hold in whatever time zone the
    // suite runs.
    std::vector<std::string> env = {"TAVTEST_CLOCK=" + std::to_string(c.clock), "TZ=UTC0"};
    // Null leaves the variable unset, while an empty message is still passed on and reaches the
    // library as "".
    if (c.message) env.push_back(std::string("TAVTEST_LOG_MESSAGE=") + c.message);
    if (c.name) env.push_back(std::string("TAVTEST_LOG_NAME=") + c.name);
    return tavtest::RunCopy(program_, c.call, env);
  }

  // The library's result comes back as an exit status, which keeps only the low eight bits: -1 is
  // seen as 255.
  int Log(const char *message, long long clock = kJuly5) {
    return Run({"log", message, nullptr, clock}).exitCode;
  }
  int ErrorLog(const char *message, const char *name) { return Run({"error", message, name}).exitCode; }
  std::string ErrorLogPath(const char *name) { return Run({"path", nullptr, name}).out; }

  // Reads the file by its host path, so the comparison covers the exact bytes on disk, CR LF
  // included.
  std::string Disk(const std::string &relative) {
    return tavtest::Sandbox::ReadFile(drive_ + "/" + relative);
  }
  bool Exists(const std::string &relative) { return fs::exists(drive_ + "/" + relative); }

  tavtest::Sandbox sandbox_;
  std::string drive_;
  std::string program_;
};

TEST_F(LogFiles, AppendsOneLineToTheMonthsLogBesideTheProgram) {
  Install("Tools/SpoolPeek.exe");
  EXPECT_EQ(Log("Printer paused"), 0);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"), "[05.07.2001 09:04:07] [Printer paused]\r\n");
  // This is a second process, so the first line survives only if the log is opened for appending.
  EXPECT_EQ(Log("Printer ready"), 0);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"),
            "[05.07.2001 09:04:07] [Printer paused]\r\n[05.07.2001 09:04:07] [Printer ready]\r\n");
}

TEST_F(LogFiles, ANewMonthStartsANewFileAndLeavesTheOldOne) {
  Install("Tools/SpoolPeek.exe");
  ASSERT_EQ(Log("July"), 0);
  ASSERT_EQ(Log("August", kAugust1), 0);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"), "[05.07.2001 09:04:07] [July]\r\n");
  EXPECT_EQ(Disk("Tools/SpoolPeek-08.2001.log"), "[01.08.2001 00:00:00] [August]\r\n");
}

TEST_F(LogFiles, TheProgramsBaseNameEndsAtItsFirstDot) {
  struct Row {
    const char *program;
    const char *log;
  };
  const Row rows[] = {
      {"SpoolPeek.exe", "SpoolPeek-07.2001.log"},
      {"Tools/my.tool.exe", "Tools/my-07.2001.log"},
      {"Tools/SpoolPeek", "Tools/SpoolPeek-07.2001.log"},
  };
  // The rows share one drive, but their logs have different paths, so each log holds exactly one
  // line.
  for (const Row &row : rows) {
    Install(row.program);
    EXPECT_EQ(Log("x"), 0) << row.program;
    EXPECT_EQ(Disk(row.log), "[05.07.2001 09:04:07] [x]\r\n") << row.program;
  }
}

TEST_F(LogFiles, TheMessageIsWrittenUnchanged) {
  Install("Tools/SpoolPeek.exe");
  std::string bytes;
  // Zero is left out because it would end the string, and the newline because it is written as CR
  // LF, which the "two\nlines" message covers.
  for (int c = 1; c < 256; ++c)
    if (c != '\n') bytes += static_cast<char>(c);
  const std::string longMessage(5000, 'm');
  ASSERT_EQ(Log(""), 0);
  ASSERT_EQ(Log("two\nlines"), 0);
  // Used as a format string, this message would have its conversions expanded instead of copied.
  ASSERT_EQ(Log("%s %d %n [brackets]"), 0);
  ASSERT_EQ(Log(bytes.c_str()), 0);
  ASSERT_EQ(Log(longMessage.c_str()), 0);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"),
            "[05.07.2001 09:04:07] []\r\n"
            "[05.07.2001 09:04:07] [two\r\nlines]\r\n"
            "[05.07.2001 09:04:07] [%s %d %n [brackets]]\r\n"
            "[05.07.2001 09:04:07] [" +
                bytes + "]\r\n[05.07.2001 09:04:07] [" + longMessage + "]\r\n");
}

TEST_F(LogFiles, AnEndOfFileByteIsRemovedBeforeTheNewLine) {
  Install("Tools/SpoolPeek.exe");
  sandbox_.WriteFile(drive_ + "/Tools/SpoolPeek-07.2001.log", "[old]\r\n\x1a");
  ASSERT_EQ(Log("new"), 0);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"), "[old]\r\n[05.07.2001 09:04:07] [new]\r\n");
}

TEST_F(LogFiles, ALogThatCannotBeOpenedGivesMinusOne) {
  Install("Tools/SpoolPeek.exe");
  // A directory of the log's name, then a read-only log.
  fs::create_directories(drive_ + "/Tools/SpoolPeek-07.2001.log");
  EXPECT_EQ(Log("x"), 255);
  // Removing the folder succeeds only while it is empty, and it clears the name for the read-only
  // file.
  fs::remove(drive_ + "/Tools/SpoolPeek-07.2001.log");
  sandbox_.WriteFile(drive_ + "/Tools/SpoolPeek-07.2001.log", "kept\r\n");
  chmod((drive_ + "/Tools/SpoolPeek-07.2001.log").c_str(), 0444);
  EXPECT_EQ(Log("x"), 255);
  EXPECT_EQ(Disk("Tools/SpoolPeek-07.2001.log"), "kept\r\n");
}

TEST_F(LogFiles, ErrorLogsUseTheCallersNameUnchanged) {
  Install("Tools/SpoolPeek.exe");
  EXPECT_EQ(ErrorLog("Printer paused", "Spool"), 0);
  EXPECT_EQ(Disk("Tools/Spool-07.2001.errors"), "[05.07.2001 09:04:07] [Printer paused]\r\n");
  EXPECT_EQ(ErrorLog("x", "Spool.txt"), 0);
  EXPECT_EQ(Disk("Tools/Spool.txt-07.2001.errors"), "[05.07.2001 09:04:07] [x]\r\n");
  EXPECT_EQ(ErrorLogPath("Spool"), "D:\\Tools\\Spool-07.2001.errors");
  EXPECT_EQ(ErrorLogPath("Spool.txt"), "D:\\Tools\\Spool.txt-07.2001.errors");
}

TEST_F(LogFiles, AnErrorLogInAMissingSubfolderIsNotWritten) {
  Install("Tools/SpoolPeek.exe");
  EXPECT_EQ(ErrorLog("x", "sub\\Spool"), 255);
  // The failed call must not create the folder either.
  EXPECT_FALSE(Exists("Tools/sub"));
  // The path is still told, and once the folder is there the same name works.
  EXPECT_EQ(ErrorLogPath("sub\\Spool"), "D:\\Tools\\sub\\Spool-07.2001.errors");
  fs::create_directories(drive_ + "/Tools/sub");
  EXPECT_EQ(ErrorLog("x", "sub\\Spool"), 0);
  EXPECT_EQ(Disk("Tools/sub/Spool-07.2001.errors"), "[05.07.2001 09:04:07] [x]\r\n");
}

TEST_F(LogFiles, APathThatWouldNotFit256BytesIsRefused) {
  Install("Tools/SpoolPeek.exe");
  // D:\Tools\ (9) + name + -07.2001.errors (15): a name of 231 makes 255 bytes, 232 makes 256.
  const std::string fits(231, 'n'), tooLong(232, 'n');
  EXPECT_EQ(ErrorLogPath(fits.c_str()), "D:\\Tools\\" + fits + "-07.2001.errors");
  EXPECT_EQ(ErrorLog("x", fits.c_str()), 0);
  EXPECT_TRUE(Exists("Tools/" + fits + "-07.2001.errors"));
  // The file name alone would have 232 + 15 = 247 characters, within the usual limit of 255 for
  // one name, so it is the length of the whole path that counts here.
  EXPECT_EQ(ErrorLogPath(tooLong.c_str()), "");
  EXPECT_EQ(ErrorLog("x", tooLong.c_str()), 255);
  EXPECT_FALSE(Exists("Tools/" + tooLong + "-07.2001.errors"));
}

TEST_F(LogFiles, AProgramWhoseLogPathWouldNotFitWritesNothing) {
  // D:\ + 233 characters + \SpoolPeek.exe is 250 bytes; the log's name is 8 longer, 258.
  const std::string folder(233, 'f');
  Install(folder + "/SpoolPeek.exe");
  // The program's own path still fits, so the refusal comes from the longer name of the log.
  EXPECT_EQ(Log("x"), 255);
  EXPECT_FALSE(Exists(folder + "/SpoolPeek-07.2001.log"));
  // The error log of a three-letter name takes 255 bytes and fits; a fourth letter does not.
  EXPECT_EQ(ErrorLogPath("Spo"), "D:\\" + folder + "\\Spo-07.2001.errors");
  EXPECT_EQ(ErrorLogPath("Spoo"), "");
}

TEST_F(LogFiles, AProgramWhosePathCannotBeHadWritesNothing) {
  // D:\ + 130 + \ + 130 + \SpoolPeek.exe is 278 bytes: the program's path does not fit a path buffer.
  const std::string a(130, 'a'), b(130, 'b');
  Install(a + "/" + b + "/SpoolPeek.exe");
  EXPECT_EQ(Log("x"), 255);
  EXPECT_EQ(ErrorLog("x", "Spool"), 255);
  EXPECT_EQ(ErrorLogPath("Spool"), "");
  // Counting over the whole drive also finds a log written under a shortened path or in another
  // folder.
  std::size_t files = 0;
  for (const auto &entry : fs::recursive_directory_iterator(drive_))
    if (entry.is_regular_file()) ++files;
  EXPECT_EQ(files, 1u);  // the program alone
}

TEST_F(LogFiles, AProgramOnDriveZLogsBesideItselfAtTheRealTime) {
  const std::string program = sandbox_.Root() + "/bin/SpoolPeek";
  tavtest::CopySuiteTo(program);
  const std::time_t before = std::time(nullptr);
  // TAVTEST_CLOCK is left out on purpose, so the copy logs at the running clock.
  tavtest::ChildResult r = tavtest::RunCopy(program, "log", {"TAVTEST_LOG_MESSAGE=Printer paused"});
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The month of either reading, should the call have straddled a change of month.
  std::string content;
  // One call writes one log, so if the two months differ only one of the names exists; if they are
  // equal the same file is read twice.
  for (std::time_t t : {before, after}) {
    char month[16];
    std::strftime(month, sizeof month, "%m.%Y", std::localtime(&t));
    const std::string log = sandbox_.Root() + "/bin/SpoolPeek-" + month + ".log";
    if (fs::exists(log)) content = tavtest::Sandbox::ReadFile(log);
  }
  // The time is not known in advance, so only the shape of the stamp is checked. The match covers
  // the whole content, so a second line would fail it.
  EXPECT_TRUE(
      std::regex_match(content, std::regex(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] \[Printer paused\]\r\n)")))
      << content;
}

}  // namespace
