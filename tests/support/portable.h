// Marks a suite as portable: it uses only tavutils.h, platform/win32.h, the sandbox and the platform's
// documented behaviour, so the Windows build runs it too (under Wine on these machines, see
// tests/windows/suites.cmake). Including this header is the mark.
#ifndef TESTS_SUPPORT_PORTABLE_H
#define TESTS_SUPPORT_PORTABLE_H

#include <string>

namespace tavtest {

// True when the tests run under Wine, rather than on Windows itself or over the POSIX layer.
bool UnderWine();

// For one check where Wine departs from the platform's documented behaviour. The check always runs.
// Off Wine it is an ordinary expectation: a disagreement fails. Under Wine the disagreement is the
// expected outcome: it is reported with `reason` (and recorded with the test's results) and passes;
// an agreement fails, so that a mark Wine has outgrown does not stay. Usage:
//   EXPECT_EQ_OR_WINE_DIVERGES(actual, expected, "Wine's X gives Y; the platform documents Z");
//   EXPECT_OR_WINE_DIVERGES(condition, "...");
// The first shows both values in its report, under Wine and elsewhere.
// (Macros, so that the header needs nothing of GoogleTest until a check is written.)
#define EXPECT_EQ_OR_WINE_DIVERGES(actual, expected, reason)                                                \
  do {                                                                                                      \
    const auto &tavtestActual = (actual);                                                                   \
    const auto &tavtestExpected = (expected);                                                               \
    ::tavtest::ExpectOrWineDiverges(__FILE__, __LINE__, #actual " == " #expected,                           \
                                    tavtestActual == tavtestExpected,                                       \
                                    "actual " + ::testing::PrintToString(tavtestActual) + ", documented " + \
                                        ::testing::PrintToString(tavtestExpected),                          \
                                    (reason));                                                              \
  } while (false)
#define EXPECT_OR_WINE_DIVERGES(condition, reason) \
  ::tavtest::ExpectOrWineDiverges(__FILE__, __LINE__, #condition, static_cast<bool>(condition), "", (reason))

// The outcome of one such check: `agrees` says whether the platform's documented behaviour was seen,
// `values` shows what was seen against it.
void ExpectOrWineDiverges(const char *file, int line, const char *check, bool agrees,
                          const std::string &values, const char *reason);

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

// The library's strings are in the platform's ANSI code page: UTF-8 over the layer, Windows-1252 where
// the Windows build runs (Wine's and Windows' usual one for these machines' locale). Ansi turns UTF-8
// text whose letters beyond ASCII are Latin-1 ones (U+0080 to U+00FF, at their code points in
// Windows-1252) into that code page; Utf8 turns such text back. Other text is passed unchanged.
std::string Ansi(const std::string &utf8);
std::string Utf8(const std::string &ansi);

// The running program's file, as the host names it (on Windows: its full Windows name).
std::string ProgramFile();

// The platform's Windows and system directories (GetSystemDirectoryA and the folder that holds it), read
// without the library.
std::string SystemDirectory();
std::string WindowsDirectory();

// The name of the environment variable that tells a copy or a second process of the running suite which
// job to do: such a process does that job instead of its tests, from a static initializer
// (`if (const char *role = tavtest::ProgramCopyRole()) std::exit(...)`), and ends.
constexpr const char kProgramCopyRole[] = "TAVTEST_PROGRAM_ROLE";

// The job this process was started for, or null in the suite itself.
const char *ProgramCopyRole();

// A second process of the running test program, for what only two processes show (share modes between
// processes): the same program started again for the job `role` (ProgramCopyRole). The two speak through
// files. The process is killed, if it still runs, when the object goes.
class SecondProcess {
 public:
  explicit SecondProcess(const std::string &role);
  ~SecondProcess();
  SecondProcess(const SecondProcess &) = delete;
  SecondProcess &operator=(const SecondProcess &) = delete;

  bool started() const { return started_; }
  // Waits until the process has ended and returns its exit code (-1 when it did not start or exit).
  int Wait();
  // Ends the process at once, as a crash would, and waits until it has ended.
  void Kill();

 private:
  bool started_ = false;
  bool ended_ = false;
  int exitCode_ = -1;
  void *process_ = nullptr;  // Windows: the process handle
  long pid_ = 0;             // POSIX hosts: the process id
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PORTABLE_H
