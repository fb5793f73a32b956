// Running code and programs in a child process, with its standard output and exit code captured.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace tavtest {

struct ChildResult {
  std::string out;    // every byte the child wrote to standard output
  std::string err;    // and to standard error
  int exitCode = -1;  // the exit status as the host reports it (-1 arrives as 255); -1 if it did not exit
  int signal = 0;     // the signal that ended it, if one did
};

// Runs `body` in a forked child without a controlling terminal and standard input from /dev/null;
// the child ends through exit() with body's result, so standard streams are flushed as in a real run.
ChildResult RunInChild(const std::function<int()> &body);

// Runs a program with `args` (args[0] is the program), in a new session without a controlling terminal,
// standard input from /dev/null, with `env` added to the environment ("NAME=value").
ChildResult RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                       int timeoutSeconds = 60);

// Runs body(0) to body(count - 1), each in a forked child of its own, all started together: every child
// waits until the last one is forked. The children's standard output and error go to /dev/null. Returns
// how each ended, in that order; a child still running after the timeout is killed.
std::vector<ChildResult> RunTogether(int count, const std::function<int(int)> &body,
                                     int timeoutSeconds = 120);

// Runs `body` in a forked child and kills it (SIGKILL) `microseconds` after it started, if it is still
// running then: a process that dies at an arbitrary moment of a call. Returns how it ended.
ChildResult RunAndKill(const std::function<int()> &body, long microseconds);

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PROCESS_H
