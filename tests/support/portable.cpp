/*
 * Lets the same tests run on Windows, Wine and POSIX: the platform's branch is picked at compile
 * time, and Wine alone is detected at run time. ExpectOrWineDiverges asks UnderWine whether a
 * mismatch is a failure or an expected divergence. SecondProcess runs this same program again with
 * a role in its environment, which ProgramCopyRole reads in the copy. Its destructor calls Kill,
 * which ends in Wait, so a child still running is stopped and collected.
 */
#include "support/portable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32.h"
#endif

namespace tavtest {

bool UnderWine() {
#if defined(_WIN32)
  // Wine's ntdll exports its version query; Windows' does not.
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
#else
  return false;
#endif
}

// Outside Wine a mismatch fails as usual. Under Wine the sense is reversed: agreement fails, so
// that an outdated mark is noticed, and a mismatch is only recorded and printed.
void ExpectOrWineDiverges(const char *file, int line, const char *check, bool agrees,
                          const std::string &values, const char *reason) {
  const std::string shown = values.empty() ? std::string() : std::string("\n  ") + values;
  if (!UnderWine()) {
    if (!agrees) ADD_FAILURE_AT(file, line) << "Expected: " << check << shown;
    return;
  }
  if (agrees) {
    ADD_FAILURE_AT(file, line) << "Marked as a Wine divergence, but Wine now agrees with the platform: "
                               << check << shown << "\n  The mark says: " << reason << "\n  Remove the mark.";
    return;
  }
  ::testing::Test::RecordProperty("wine_divergence_line_" + std::to_string(line), reason);
  std::printf("[ WINE     ] %s:%d: expected divergence: %s\n  %s%s\n", file, line, reason, check,
              shown.c_str());
}

bool PosixHost() {
#if defined(_WIN32)
  return false;
#else
  return true;
#endif
}

void SetEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
  // _putenv_s removes a variable given an empty value, so null and "" both unset it here, while
  // the POSIX branch keeps "" as a set, empty value.
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

bool AddFileAttributes(const std::string &windowsName, unsigned long attributes) {
#if defined(_WIN32)
  // The current attributes are read first so that the new bits are added and none is lost.
  const DWORD now = GetFileAttributesA(windowsName.c_str());
  return now != INVALID_FILE_ATTRIBUTES && SetFileAttributesA(windowsName.c_str(), now | attributes);
#else
  (void)windowsName;
  (void)attributes;
  return false;
#endif
}

std::string Ansi(const std::string &utf8) {
#if defined(_WIN32)
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // The lead byte's low two bits become the top two of the result: C3 A4 gives C0 | 24 = E4.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
#else
  return utf8;
#endif
}

std::string Utf8(const std::string &ansi) {
#if defined(_WIN32)
  std::string out;
  for (char ch : ansi) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // The reverse of Ansi for one byte: E4 gives C0 | 3 = C3, then 80 | 24 = A4.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
#else
  return ansi;
#endif
}

std::string ProgramFile() {
#if defined(_WIN32)
  char name[32768];
  const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
  return std::string(name, length < sizeof name ? length : 0);
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

std::string SystemDirectory() {
  char name[1024];
#if defined(_WIN32)
  const unsigned length = GetSystemDirectoryA(name, sizeof name);
#else
  const unsigned length = win::GetSystemDirectoryA(name, sizeof name);
#endif
  // A length that is not below the buffer size means the path did not fit, and the result is then
  // empty.
  return std::string(name, length < sizeof name ? length : 0);
}

std::string WindowsDirectory() {
  const std::string system = SystemDirectory();
  const std::size_t slash = system.rfind('\\');
  return slash == std::string::npos ? std::string() : system.substr(0, slash);
}

const char *ProgramCopyRole() {
  return std::getenv(kProgramCopyRole);
}

SecondProcess::SecondProcess(const std::string &role) {
  // Puts out this process's buffered output before the copy can print its own.
  std::fflush(nullptr);
#if defined(_WIN32)
  // The new process inherits this one's environment, the role included for that moment.
  std::string commandLine = "\"" + ProgramFile() + "\"";
  SetEnvironmentVariableA(kProgramCopyRole, role.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process);
  // The role is removed at once, so this process does not take itself for a copy.
  SetEnvironmentVariableA(kProgramCopyRole, nullptr);
  if (started_) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
#else
  const std::string program = ProgramFile();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kProgramCopyRole, role.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which has already counted the start as a success and sees 127 from Wait.
    _exit(127);
  }
  started_ = pid > 0;
  pid_ = pid;
#endif
}

SecondProcess::~SecondProcess() {
  Kill();
#if defined(_WIN32)
  if (process_) CloseHandle(static_cast<HANDLE>(process_));
#endif
}

int SecondProcess::Wait() {
  // A child can be collected only once, so later calls return the stored code.
  if (!started_ || ended_) return exitCode_;
  ended_ = true;
#if defined(_WIN32)
  DWORD code = 0;
  if (WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(static_cast<HANDLE>(process_), &code))
    exitCode_ = static_cast<int>(code);
#else
  int status = 0;
  // A signal may interrupt the wait, which is then taken up again.
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, as Kill does it, has no exit status and gives -1.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return exitCode_;
}

void SecondProcess::Kill() {
  if (!started_ || ended_) return;
#if defined(_WIN32)
  TerminateProcess(static_cast<HANDLE>(process_), 255);
#else
  kill(static_cast<pid_t>(pid_), SIGKILL);
#endif
  Wait();
}

}  // namespace tavtest
