// Marks a suite as portable: it uses only tavutils.h, platform/win32.h, the sandbox and the platform's
// documented behaviour, so the Windows build runs it too (under Wine on these machines, see
// tests/windows/suites.cmake). Including this header is the mark.
#ifndef TESTS_SUPPORT_PORTABLE_H
#define TESTS_SUPPORT_PORTABLE_H

#include <string>

namespace tavtest {

// True when the tests run under Wine, rather than on Windows itself or over the POSIX layer.
bool UnderWine();

// For one check where Wine departs from the platform's documented behaviour: under Wine it records
// `reason` with the test's results and returns true, and the caller skips that check; everywhere else
// it returns false and the check runs. Usage:
//   if (!tavtest::WineDiverges("Wine's X gives Y; the platform documents Z")) EXPECT_EQ(...);
bool WineDiverges(const char *reason);

// True on the POSIX layer's hosts. A test that sets up or inspects what only they have on the host side
// (Unix permission bits, symbolic links) skips itself elsewhere:
//   if (!tavtest::PosixHost()) GTEST_SKIP() << "host permission bits";
bool PosixHost();

// Sets the process's environment variable `name` to `value` (null: removes it), where the C runtime's
// getenv sees it.
void SetEnvironment(const char *name, const char *value);

// Off the POSIX hosts: adds the platform's file attributes `attributes` (FILE_ATTRIBUTE_READONLY,
// FILE_ATTRIBUTE_HIDDEN) to the file `windowsName`. On the POSIX hosts the layer takes them from the
// permission bits and the name, which the test sets instead; there it does nothing and returns false.
bool AddFileAttributes(const std::string &windowsName, unsigned long attributes);

// The running program's file, as the host names it (on Windows: its full Windows name).
std::string ProgramFile();

// The platform's Windows and system directories (GetSystemDirectoryA and the folder that holds it), read
// without the library.
std::string SystemDirectory();
std::string WindowsDirectory();

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PORTABLE_H
