// The shell: ShellExecuteA over xdg-open. Written for Linux with glibc (pipe2).
//
// xdg-open is started directly (fork and execve, never a shell), so a document's name reaches it as one
// argument whatever characters it holds. An intermediate process waits a bounded time for xdg-open's
// verdict and then leaves; xdg-open, or the application it became, goes on without the caller, who is
// never left with a child to reap.
#include "platform/posix/shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "files/io.h"
#include "names/names.h"
#include "text/case_fold.h"

extern char **environ;

namespace win {
namespace {

// What ShellExecuteA reports on success: any value over 32 does.
constexpr int kStarted = 42;
// How long xdg-open is given to report that it could not open the file.
constexpr int kVerdictMilliseconds = 3000;
constexpr int kPollMilliseconds = 10;
// The intermediate process's reports.
constexpr int kExecFailed = -1;
constexpr int kStillRunning = -2;

HINSTANCE Result(int code) {
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code));
}

bool IsOpenVerb(LPCSTR verb) {
  if (!verb || !*verb) return true;
  const std::string_view v(verb);
  if (v.size() != 4) return false;
  return posix::SameIgnoringCase(v, "open");
}

// The opener's host path, searched along PATH like the shell would; empty when there is none.
std::string FindOpener() {
  const char *path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool IsRelative(const char *name) {
  return !posix::HasDriveLetter(name) && name[0] != '\\' && name[0] != '/';
}

// Sends one value down a pipe to the waiting parent.
void Report(int fd, const int &value) {
  (void)posix::WriteAll(fd, reinterpret_cast<const char *>(&value), sizeof value);
}

// Runs in the intermediate process: only calls that are safe after fork in a threaded program.
[[noreturn]] void Intermediate(const char *opener, char *const argv[], const char *directory, int report) {
  int execPipe[2];
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    const int code = kExecFailed;
    Report(report, code);
    _exit(0);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(execPipe[0]);
    close(report);
    if (directory && chdir(directory) != 0) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    execve(opener, argv, environ);
    const int error = errno;
    Report(execPipe[1], error);
    _exit(127);
  }
  close(execPipe[1]);
  int code = kStillRunning;
  int error = 0;
  if (pid < 0 || posix::ReadSome(execPipe[0], &error, sizeof error) > 0) {
    code = kExecFailed;
  } else {
    // exec succeeded; give xdg-open its time to finish or fail.
    for (int waited = 0; waited < kVerdictMilliseconds; waited += kPollMilliseconds) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : kExecFailed;
        break;
      }
      const timespec pause{0, kPollMilliseconds * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }
  Report(report, code);
  _exit(0);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        int) {
  (void)lpParameters;  // a document takes no parameters
  if (!lpFile || !*lpFile) return Result(SE_ERR_FNF);
  if (!IsOpenVerb(lpOperation)) return Result(SE_ERR_NOASSOC);

  std::string directory;
  const bool hasDirectory = lpDirectory && *lpDirectory;
  if (hasDirectory) {
    posix::ResolvedName dir;
    if (posix::ResolveName(lpDirectory, &dir) != 0 || !dir.exists) return Result(SE_ERR_PNF);
    directory = dir.host;
  }
  std::string fileName = lpFile;
  if (hasDirectory && IsRelative(lpFile)) fileName = std::string(lpDirectory) + "\\" + lpFile;
  posix::ResolvedName file;
  if (posix::ResolveName(fileName.c_str(), &file) != 0 || !file.exists)
    return Result(file.parentExists ? SE_ERR_FNF : SE_ERR_PNF);
  // The opener gets the file's real path, as a file manager would hand it over.
  char real[PATH_MAX];
  std::string document = realpath(file.host.c_str(), real) ? real : file.host;

  const std::string opener = FindOpener();
  if (opener.empty()) return Result(SE_ERR_NOASSOC);
  std::string name = "xdg-open";
  char *const argv[] = {name.data(), document.data(), nullptr};

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Result(0);
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return Result(0);
  }
  if (pid == 0) {
    close(report[0]);
    Intermediate(opener.c_str(), argv, hasDirectory ? directory.c_str() : nullptr, report[1]);
  }
  close(report[1]);
  int code = kExecFailed;
  (void)posix::ReadSome(report[0], &code, sizeof code);
  close(report[0]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  switch (code) {
    case 0:
    case kStillRunning:
      return Result(kStarted);
    case 2:  // xdg-open: the file does not exist
      return Result(SE_ERR_FNF);
    default:  // no xdg-open, no application for the file, or the action failed
      return Result(SE_ERR_NOASSOC);
  }
}

}  // namespace win
