// Marks a suite as portable: it uses only tavutils.h, platform/win32.h, the sandbox and the platform's
// documented behaviour, so the Windows build runs it too (under Wine on these machines, see
// tests/windows/suites.cmake). Including this header is the mark.
#ifndef TESTS_SUPPORT_PORTABLE_H
#define TESTS_SUPPORT_PORTABLE_H

namespace tavtest {

// True when the tests run under Wine, rather than on Windows itself or over the POSIX layer.
bool UnderWine();

// For one check where Wine departs from the platform's documented behaviour: under Wine it records
// `reason` with the test's results and returns true, and the caller skips that check; everywhere else
// it returns false and the check runs. Usage:
//   if (!tavtest::WineDiverges("Wine's X gives Y; the platform documents Z")) EXPECT_EQ(...);
bool WineDiverges(const char *reason);

// True where host files carry Unix permission bits (the POSIX layer's hosts). A test that sets or reads
// those bits on the host side skips itself elsewhere:
//   if (!tavtest::HostHasUnixModes()) GTEST_SKIP() << "host permission bits";
bool HostHasUnixModes();

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PORTABLE_H
