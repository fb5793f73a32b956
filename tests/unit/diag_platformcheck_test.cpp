// IfSystemIsNT, IfSystemIsNT5, Win32IsNT and StopAppIfNotNT on the systems the version hook reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/hooks.h"
#include "support/process.h"
#include "tavutils.h"

namespace {

using win::posix::VersionReport;

// Checks the platform queries and the NT-only stop by setting a version report and then calling
// them in a child process. The child hands its findings back as an exit code and captured output,
// which the parent compares. Separate children matter because Win32IsNT keeps its first answer for
// the life of the process, and because StopAppIfNotNT may end it.
VersionReport System(win::DWORD platformId, win::DWORD major, win::DWORD minor = 0) {
  VersionReport r;
  r.platformId = platformId;
  r.majorVersion = major;
  r.minorVersion = minor;
  return r;
}

struct SystemRow {
  const char *name;
  VersionReport report;
  bool nt;
  bool nt5;
};

// Each row runs in a child of its own, so that Win32IsNT's remembered answer starts unknown.
TEST(PlatformChecks, AnswerForEachSystem) {
  // NT needs platform 2 exactly, so platform 3 fails even with major 10. The 0xFFFFFFFF row needs
  // an unsigned comparison: read as a signed -1 it would fall below 5.
  const SystemRow rows[] = {
      {"Win32s", System(0, 3, 10), false, false},
      {"Windows 95", System(1, 4, 0), false, false},
      {"Windows 98", System(1, 4, 10), false, false},
      {"Windows NT 4.0", System(2, 4, 0), true, false},
      {"Windows 2000", System(2, 5, 0), true, true},
      {"Windows XP", System(2, 5, 1), true, true},
      {"this host", VersionReport{}, true, true},
      {"major 0xFFFFFFFF", System(2, 0xFFFFFFFFu), true, true},
      {"platform 3", System(3, 10), false, false},
  };
  for (const SystemRow &row : rows) {
    tavtest::ChildResult r = tavtest::RunInChild([&row] {
      win::posix::SetVersionReport(row.report);
      // One bit for each answer, so a single exit code carries all three: Windows NT 4.0 gives 1 +
      // 4 = 5, Windows XP gives 7.
      return (IfSystemIsNT() ? 1 : 0) | (IfSystemIsNT5() ? 2 : 0) | (Win32IsNT() ? 4 : 0);
    });
    EXPECT_EQ(r.exitCode, (row.nt ? 1 : 0) | (row.nt5 ? 2 : 0) | (row.nt ? 4 : 0)) << row.name;
  }
}

TEST(PlatformChecks, Win32IsNTAsksThePlatformOnce) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    const unsigned long before = win::posix::VersionQueries();
    if (!Win32IsNT()) return 10;
    if (win::posix::VersionQueries() != before + 1) return 11;
    // The remembered answer stands, whatever the platform would say now.
    win::posix::SetVersionReport(System(1, 4));
    if (!Win32IsNT()) return 12;
    StopAppIfNotNT();
    // Still one query in total: neither the second Win32IsNT nor StopAppIfNotNT asked again.
    if (win::posix::VersionQueries() != before + 1) return 13;
    // The other two ask every time.
    if (IfSystemIsNT() || IfSystemIsNT5()) return 14;
    // The first call returned false, so || went on to the second; each asked once, which makes 1 +
    // 2 = 3.
    if (win::posix::VersionQueries() != before + 3) return 15;
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST(PlatformChecks, ARefusedExtendedRecordAnswersFalse) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    VersionReport old = System(2, 4);
    old.refusedSize = 156;
    win::posix::SetVersionReport(old);
    return (IfSystemIsNT() ? 1 : 0) | (IfSystemIsNT5() ? 2 : 0);
  });
  EXPECT_EQ(r.exitCode, 1);
}

TEST(StopAppIfNotNT, ReturnsQuietlyOnAnNTSystem) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    win::posix::SetVersionReport(System(2, 4));
    StopAppIfNotNT();
    std::fputs("returned", stdout);
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "returned");
  EXPECT_EQ(r.err, "");
}

void AtExit() {
  std::fputs(" [exit handler]", stdout);
}

TEST(StopAppIfNotNT, ShowsTheNoticeAndEndsWithExitCode1) {
  for (win::DWORD platform : {win::DWORD{0}, win::DWORD{1}}) {
    tavtest::ChildResult r = tavtest::RunInChild([platform] {
      win::posix::SetVersionReport(System(platform, 4));
      std::atexit(AtExit);
      // Its arrival in r.out, followed by the handler's text, shows an ordinary exit that runs
      // handlers and flushes streams; the missing " after" shows that the call never returned.
      std::fputs("buffered output", stdout);  // still in the stream's buffer
      StopAppIfNotNT();
      std::fputs(" after", stdout);
      return 0;
    });
    EXPECT_EQ(r.exitCode, 1) << platform;
    EXPECT_EQ(r.out, "buffered output [exit handler]") << platform;
    EXPECT_EQ(r.err,
              "\nWrong Operation System !\nSorry, but this software works under Microsoft Windows NT only\n")
        << platform;
  }
}

}  // namespace
