#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tavtest {
namespace {

// Reads both pipes to their end while the child runs, then waits for it; kills it after the timeout.
ChildResult Collect(pid_t pid, int outFd, int errFd, int timeoutSeconds) {
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto &p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

void DetachChild(int outFd, int errFd) {
  setsid();
  int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
}

// Forks a child detached from the terminal with its standard output and error on pipes, runs `inChild`
// there (which must not return), and collects what it wrote and how it ended.
ChildResult Fork(const std::function<void()> &inChild, int timeoutSeconds) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    DetachChild(out[1], err[1]);
    inChild();
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return Collect(pid, out[0], err[0], timeoutSeconds);
}

}  // namespace

ChildResult RunInChild(const std::function<int()> &body) {
  return Fork([&] { std::exit(body()); }, 60);
}

ChildResult RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &env,
                       int timeoutSeconds) {
  return Fork(
      [&] {
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
      },
      timeoutSeconds);
}

}  // namespace tavtest
