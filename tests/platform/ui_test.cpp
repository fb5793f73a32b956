// MessageBoxA: the box on standard error, closed by Enter on the controlling terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/win32.h"
#include "support/process.h"

namespace {

// Runs MessageBoxA in child processes, because the result depends on whether there is a
// controlling terminal and the box goes to standard error. Without a terminal the child's exit
// code carries the button and the captured streams show the text. With one, the child sits on a
// pseudo-terminal and sends its result through a separate pipe, so the parent can tell waiting
// from finished.
TEST(MessageBox, WithoutATerminalShowsTheBoxAndReturnsAtOnce) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    return win::MessageBoxA(nullptr, "Access is denied.\r\n", "D:\\Tools\\SpoolPeek.exe",
                            win::MB_OK | win::MB_ICONERROR);
  });
  EXPECT_EQ(r.exitCode, win::IDOK);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\nD:\\Tools\\SpoolPeek.exe\nAccess is denied.\r\n");
}

TEST(MessageBox, ANullCaptionIsErrorAndATextGetsItsOwnLine) {
  tavtest::ChildResult r = tavtest::RunInChild([] {
    std::fputs("printed before", stdout);
    int result = win::MessageBoxA(nullptr, "no line end", nullptr, win::MB_OK);
    // Packs both results into one exit code: IDOK is 1, so 1 + (1 << 1) gives 3.
    return result + (win::MessageBoxA(nullptr, nullptr, "empty", win::MB_OK) << 1);
  });
  EXPECT_EQ(r.exitCode, win::IDOK | (win::IDOK << 1));
  EXPECT_EQ(r.out, "printed before");
  EXPECT_EQ(r.err, "\nError\nno line end\n\nempty\n\n");
}

// Reads what the pseudo-terminal shows until `until` appears or nothing comes for `ms` milliseconds.
std::string Drain(int master, int ms, const std::string &until = "") {
  std::string seen;
  pollfd p{master, POLLIN, 0};
  // `ms` limits each wait and not the total. With an empty `until` it reads until the terminal
  // falls quiet.
  while ((until.empty() || seen.find(until) == std::string::npos) && poll(&p, 1, ms) > 0) {
    char chunk[256];
    ssize_t n = read(master, chunk, sizeof chunk);
    // Zero or an error means the other side is gone; what was read so far is still returned.
    if (n <= 0) break;
    seen.append(chunk, static_cast<size_t>(n));
  }
  return seen;
}

TEST(MessageBox, OnATerminalWaitsForEnter) {
  int master = -1;
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  // The child gets the new terminal as its controlling terminal and standard streams, which is why
  // its result needs the pipe.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(done[0]);
    int result = win::MessageBoxA(nullptr, "text", "caption", win::MB_OK | win::MB_ICONERROR);
    char c = static_cast<char>(result);
    ssize_t ignored = write(done[1], &c, 1);
    (void)ignored;
    // Ends the child here, so that it does not return into the test runner and carry on with the
    // tests.
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies unheard ends the pipe and
  // the read below returns 0.
  close(done[1]);
  const std::string shown = Drain(master, 5000, "Enter");
  EXPECT_NE(shown.find("caption"), std::string::npos) << shown;
  EXPECT_NE(shown.find("text"), std::string::npos) << shown;
  // Still open: nothing has been typed.
  pollfd p{done[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0);
  // A carriage return is what the Enter key sends.
  ssize_t ignored = write(master, "\r", 1);
  (void)ignored;
  char result = 0;
  // Polling first limits the wait to five seconds where a bare read could block for good.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(done[0], &result, 1), 1);
  EXPECT_EQ(result, win::IDOK);
  Drain(master, 50);
  int status = 0;
  waitpid(pid, &status, 0);
  close(done[0]);
  close(master);
}

}  // namespace
