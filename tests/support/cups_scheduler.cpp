/*
 * Connects tests to a CUPS scheduler that is already running and drives it through the
 * command-line clients. Attach reads the port from the state folder and keeps folder and address
 * in two function-local statics; the other calls build on these, so it has to succeed first. Queue
 * and job changes go through Client, which runs a program with CUPS_SERVER set to the stored
 * address.
 */
#include "support/cups_scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tavtest {
namespace {

std::string &ServerSlot() {
  static std::string server;
  return server;
}

std::string &FolderSlot() {
  static std::string folder;
  return folder;
}

// The client programs live in /usr/sbin, which a normal user's PATH may leave out.
std::string ClientPath(const std::string &program) {
  for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string path = dir + program;
    std::ifstream probe(path);
    if (probe) return path;
  }
  return program;
}

}  // namespace

bool CupsScheduler::Attach() {
  const char *dir = std::getenv("TAVTEST_CUPS_SCHEDULER");
  if (!dir || !*dir) {
    ADD_FAILURE() << "TAVTEST_CUPS_SCHEDULER is not set: run the end-to-end tests through ctest, which "
                     "starts the private scheduler (fixture cups_scheduler)";
    return false;
  }
  std::ifstream port(std::string(dir) + "/port");
  int value = 0;
  // An absent file, text that is no number and a port of zero or less all end here, before either
  // slot is changed.
  if (!(port >> value) || value <= 0) {
    ADD_FAILURE() << "no private scheduler runs in " << dir << " (see the test e2e.scheduler.start)";
    return false;
  }
  FolderSlot() = dir;
  ServerSlot() = "127.0.0.1:" + std::to_string(value);
  setenv("CUPS_SERVER", ServerSlot().c_str(), 1);
  return true;
}

const std::string &CupsScheduler::Server() {
  return ServerSlot();
}

int CupsScheduler::Port() {
  return std::atoi(ServerSlot().substr(ServerSlot().find(':') + 1).c_str());
}

std::string CupsScheduler::NetworkName(const std::string &queue) {
  return "\\\\" + Server() + "\\" + queue;
}

ChildResult CupsScheduler::Client(const std::vector<std::string> &args) {
  std::vector<std::string> argv = args;
  // args must hold at least the program's name, since element 0 is replaced by its full path.
  argv[0] = ClientPath(argv[0]);
  return RunProgram(argv, {"CUPS_SERVER=" + Server()}, 30);
}

bool CupsScheduler::AddQueue(const std::string &name, const std::vector<std::string> &options) {
  // -E has to follow -p: there lpadmin enables the queue and accepts jobs, while ahead of it the
  // option asks for encryption.
  std::vector<std::string> args = {"lpadmin", "-p", name, "-E", "-v", "file:///dev/null"};
  args.insert(args.end(), options.begin(), options.end());
  ChildResult r = Client(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

bool CupsScheduler::HoldJobs(const std::string &queue, int count) {
  for (int i = 0; i < count; ++i) {
    ChildResult r = Client({"lp", "-d", queue, "-H", "hold", FolderSlot() + "/page.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Jobs queued before the failing one stay on the queue.
    if (r.exitCode != 0) return false;
  }
  return true;
}

bool CupsScheduler::DeleteQueue(const std::string &name) {
  ChildResult r = Client({"lpadmin", "-x", name});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

}  // namespace tavtest
