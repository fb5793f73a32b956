#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

namespace {

// Waits for child `pid` until `deadline`, killing it then, and tells how it ended.
ChildResult Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  ChildResult result;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

void QuietChild() {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
}

}  // namespace

std::vector<ChildResult> RunTogether(int count, const std::function<int(int)> &body, int timeoutSeconds) {
  int go[2];
  if (pipe(go) != 0) return std::vector<ChildResult>(static_cast<std::size_t>(count));
  std::fflush(nullptr);
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      QuietChild();
      char byte;
      while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      close(go[0]);
      std::exit(body(i));
    }
    pids.push_back(pid);
  }
  // Closing the pipe's write end releases every child at once.
  close(go[0]);
  close(go[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::vector<ChildResult> results;
  for (pid_t pid : pids) results.push_back(pid > 0 ? Reap(pid, deadline) : ChildResult{});
  return results;
}

ChildResult RunAndKill(const std::function<int()> &body, long microseconds) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    QuietChild();
    std::exit(body());
  }
  if (pid < 0) return {};
  // The child is killed at the moment asked for, finished or not (a finished one is only reaped).
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  kill(pid, SIGKILL);
  return Reap(pid, std::chrono::steady_clock::time_point::max());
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
