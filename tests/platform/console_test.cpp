// The one-key console wait, on a real pseudo-terminal as the controlling terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace {

struct KeyRun {
  int firstKey;      // what _getch returned
  std::string rest;  // what was left unread on the terminal afterwards
};

// Starts a child whose controlling terminal is a new pseudo-terminal, types `input` into it, and
// reports what the child's _getch returned and what a plain read found left over after it.
KeyRun TypeInto(const std::string &input) {
  int master = -1;
  int report[2];
  if (pipe(report) != 0) return {};
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    close(report[0]);
    int key = win::_getch();
    // Whatever the wait did not consume is still queued on the terminal.
    termios t;
    tcgetattr(STDIN_FILENO, &t);
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 3;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    char left[64];
    ssize_t n = read(STDIN_FILENO, left, sizeof left);
    std::string message = std::to_string(key) + ":" + std::string(left, n > 0 ? static_cast<size_t>(n) : 0);
    ssize_t ignored = write(report[1], message.data(), message.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  usleep(200 * 1000);  // the child is waiting on its terminal by now
  ssize_t ignored = write(master, input.data(), input.size());
  (void)ignored;
  std::string message;
  char chunk[128];
  ssize_t n;
  while ((n = read(report[0], chunk, sizeof chunk)) > 0) message.append(chunk, static_cast<size_t>(n));
  close(report[0]);
  waitpid(pid, nullptr, 0);
  close(master);
  std::size_t colon = message.find(':');
  if (colon == std::string::npos) return {};
  return {std::stoi(message.substr(0, colon)), message.substr(colon + 1)};
}

struct KeyRow {
  const char *typed;
  int key;
  const char *left;
};

class ConsoleKeys : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ConsoleKeys, OneKeyIsConsumedWhole) {
  KeyRun run = TypeInto(GetParam().typed);
  EXPECT_EQ(run.firstKey, GetParam().key);
  EXPECT_EQ(run.rest, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleKeys,
                         ::testing::Values(KeyRow{"a", 'a', ""},            // a character key
                                           KeyRow{"xy", 'x', "y"},          // only one key is read
                                           KeyRow{"\x1b[A", 0x1b, ""},      // cursor up
                                           KeyRow{"\x1b[15~z", 0x1b, "z"},  // F5, then a key
                                           KeyRow{"\x1bOP", 0x1b, ""},      // F1
                                           KeyRow{"\x03", 3, ""},           // Ctrl+C is a key
                                           KeyRow{"\r", '\r', ""}));        // Enter

}  // namespace
