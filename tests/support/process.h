// Running code and programs in a child process, with its standard output and exit code captured.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace tavtest {

struct ChildResult {
  std::string out;  // every byte the child wrote to standard output
  std::string err;  // and to standard error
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

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PROCESS_H
