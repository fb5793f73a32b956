// GetErrorText over the layer's text hook, and the error boxes of DisplayLastError and DisplayError.
// The system texts themselves are checked by diag_errortext_system_test.cpp, on every platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "system/hooks.h"
#include "platform/win32.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// As a copy of this suite under a mapped drive: DisplayError with the code in TAVTEST_CODE.
const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole())
    std::exit(std::string(role) == "display"
                  ? DisplayError(std::strtoul(std::getenv("TAVTEST_CODE"), nullptr, 0))
                  : 100);
  return 0;
}();

// An application code (bit 29 set): no system text exists for it.
constexpr uint32_t kNoText = 0x20000001;

TEST(GetErrorText, ATextOf1000BytesOrMoreIsCutAt999) {
  for (std::size_t length : {997u, 998u, 999u, 1000u, 5000u}) {
    // The system adds CR LF: texts of 997 + 2, 998 + 2 ... bytes.
    std::string body(length, 'x');
    body[0] = 'A';
    win::posix::SetSystemText(kNoText, body.c_str());
    const char *text = GetErrorText(kNoText);
    ASSERT_NE(text, nullptr) << length;
    const std::string full = body + "\r\n";
    EXPECT_EQ(std::string(text), full.substr(0, 999)) << length;
  }
  win::posix::SetSystemText(kNoText, nullptr);
}

TEST(DisplayLastError, ShowsTheLastErrorsTextUnderTheLibrarysName) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return DisplayLastError() == 0 ? 7 : 8;
  });
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.err, "\nTavutils.dll\nAccess is denied.\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(DisplayLastError, ShowsNothingForZeroOrACodeWithoutAText) {
  for (win::DWORD code : {win::DWORD{0}, win::DWORD{kNoText}}) {
    tavtest::ChildResult r = tavtest::RunInChild([code] {
      win::SetLastError(code);
      return DisplayLastError() == 0 ? 7 : 8;
    });
    EXPECT_EQ(r.exitCode, 7) << code;
    EXPECT_EQ(r.err, "") << code;
  }
}

TEST(DisplayLastError, AfterAFailedSystemCall) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    if (win::fopen("Z:\\no such folder\\no such file", "r") != nullptr) return 9;
    return DisplayLastError();
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "\nTavutils.dll\nThe system cannot find the path specified.\r\n");
}

TEST(DisplayError, CaptionsTheBoxWithTheProgramsFullPath) {
  tavtest::Sandbox sandbox;
  const std::string drive = sandbox.MakeDir("d");
  sandbox.MapDrive('d', drive);
  tavtest::CopySuiteTo(drive + "/Tools/SpoolPeek.exe");
  struct Row {
    const char *code;
    const char *shown;
  };
  const Row rows[] = {
      {"5", "\nD:\\Tools\\SpoolPeek.exe\nAccess is denied.\r\n"},
      {"1801", "\nD:\\Tools\\SpoolPeek.exe\nThe printer name is invalid.\r\n"},
      {"0", ""},
      {"0x20000001", ""},  // no system text
  };
  for (const Row &row : rows) {
    tavtest::ChildResult r = tavtest::RunCopy(drive + "/Tools/SpoolPeek.exe", "display",
                                              {std::string("TAVTEST_CODE=") + row.code});
    EXPECT_EQ(r.exitCode, 0) << row.code;
    EXPECT_EQ(r.err, row.shown) << row.code;
    EXPECT_EQ(r.out, "") << row.code;
  }
}

}  // namespace
