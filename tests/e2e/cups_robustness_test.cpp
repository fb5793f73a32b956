// The CUPS backend against schedulers that misbehave: answers dripped out byte by byte, a kept
// connection closed or frozen under it, a libcups that cannot be loaded at first, and SpoolPeek's exit
// code when nobody reads its output. Every bound here is the backend's own 5 s answer time with room for
// a loaded machine, never a figure to meet.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/cups_answer.h"
#include "platform/win32.h"
#include "support/cups_scheduler.h"
#include "support/ipp_misbehaving_server.h"
#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavtest::CupsScheduler;
using tavtest::MisbehavingIppServer;

// One request gives up after 5 s; this leaves room for a loaded machine, and is well below two of them.
constexpr auto kOneRequest = std::chrono::seconds(8);

win::DWORD OpenCode(const std::string &name, win::HANDLE *h, win::ACCESS_MASK access = 0) {
  win::PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
  *h = nullptr;
  win::SetLastError(0);
  win::OpenPrinterA(const_cast<char *>(name.c_str()), h, access ? &defaults : nullptr);
  return win::GetLastError();
}

win::DWORD ReadCode(win::HANDLE h) {
  std::vector<win::BYTE> buffer(10000);
  win::DWORD needed = 0;
  win::SetLastError(0);
  win::GetPrinterA(h, 2, buffer.data(), static_cast<win::DWORD>(buffer.size()), &needed);
  return win::GetLastError();
}

TEST(DrippingServer, EachRequestGivesUpWithinItsTimeAndSpoolPeekSaysNoPrinter) {
  for (auto behaviour : {MisbehavingIppServer::Behaviour::kDripStatusLine,
                         MisbehavingIppServer::Behaviour::kDripHeader}) {
    MisbehavingIppServer server(behaviour);
    const auto start = Clock::now();
    tavtest::ChildResult run = tavtest::RunProgram({SPOOLPEEK_BINARY, server.PrinterName()});
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << static_cast<int>(behaviour);
    EXPECT_NE(run.out.find("Program returned 0."), std::string::npos) << run.out;
    EXPECT_LT(took, kOneRequest) << static_cast<int>(behaviour);
    EXPECT_EQ(server.Requests(), 1) << "a request that ran out of time is not sent again";
  }
}

TEST(KeptConnection, ClosedByTheServerAfterAGoodAnswerIsTriedAfresh) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kCloseAfterAnswer);
  for (int i = 0; i < 3; ++i) {
    win::HANDLE h;
    EXPECT_EQ(OpenCode(server.PrinterName(), &h), 0u) << i;
    if (h) win::ClosePrinter(h);
  }
  EXPECT_EQ(server.Requests(), 3);
}

TEST(OpenAnswer, ServesOnlyTheReadRightAfterTheOpen) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kAnswer);
  win::HANDLE h;
  ASSERT_EQ(OpenCode(server.PrinterName(), &h, win::PRINTER_ALL_ACCESS), 0u);
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), 1) << "the first read is the open's answer";
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), 2) << "a second read asks again";
  win::ClosePrinter(h);

  // A command comes between: the read after it asks again.
  ASSERT_EQ(OpenCode(server.PrinterName(), &h, win::PRINTER_ALL_ACCESS), 0u);
  EXPECT_NE(win::SetPrinterA(h, 0, nullptr, win::PRINTER_CONTROL_PAUSE), 0);
  const int before = server.Requests();
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), before + 1);
  win::ClosePrinter(h);

  // A read that comes long after the open asks again.
  ASSERT_EQ(OpenCode(server.PrinterName(), &h), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const int opened = server.Requests();
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), opened + 1);
  win::ClosePrinter(h);
}

TEST(Loader, ALoadThatFailedIsTriedAgainAtTheNextCall) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kAnswer);
  const std::string name = server.PrinterName();
  const std::string answer = tavtest::IppPrinterAnswer("office");
  // The child ends with _exit: the server's thread is the parent's, and a leak check at exit would take
  // what it holds for leaks.
  tavtest::ChildResult r = tavtest::RunInChild([&name, &answer]() -> int { _exit([&name, &answer] {
    if (dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) return 10;  // loaded already: no test
    // Every descriptor taken: libcups cannot even be opened. The first call is the one that reads an
    // answer held in memory, which loads libcups as every printer call does and needs nothing else
    // (the sanitizers' own checks need descriptors of their own).
    rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
    std::vector<int> taken;
    for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
    win::posix::PrinterDescription description;
    const win::DWORD first = win::posix::DescriptionFromCupsAnswer(answer, "", &description);
    for (int fd : taken) close(fd);
    if (first != win::RPC_S_SERVER_UNAVAILABLE) return 12;
    win::HANDLE h;
    if (OpenCode(name, &h) != 0) return 13;
    win::ClosePrinter(h);
    return 0;
  }()); });
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A private scheduler of the test's own, which it may freeze without disturbing the other suites.
class OwnScheduler {
 public:
  OwnScheduler() {
    dir_ = ::testing::TempDir() + "own-scheduler-" + std::to_string(getpid());
    ok_ = std::system(("bash " TAVTEST_SOURCE_DIR "/tests/support/cups_scheduler.sh start '" + dir_ +
                       "' --demo --owner " + std::to_string(getpid()) + " >/dev/null 2>&1")
                          .c_str()) == 0;
    std::ifstream(dir_ + "/port") >> port_;
    std::ifstream(dir_ + "/pid") >> pid_;
  }
  ~OwnScheduler() {
    if (pid_ > 0) kill(pid_, SIGCONT);
    (void)std::system(("bash " TAVTEST_SOURCE_DIR "/tests/support/cups_scheduler.sh stop '" + dir_ + "'").c_str());
  }
  bool ok() const { return ok_ && port_ > 0 && pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string Name(const std::string &queue) const {
    return "\\\\127.0.0.1:" + std::to_string(port_) + "\\" + queue;
  }

 private:
  std::string dir_;
  bool ok_ = false;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST(FrozenScheduler, AKeptConnectionThatTimesOutIsNotTriedAgain) {
  OwnScheduler scheduler;
  ASSERT_TRUE(scheduler.ok());
  const std::string name = scheduler.Name("ready");
  const pid_t cupsd = scheduler.pid();
  tavtest::ChildResult r = tavtest::RunInChild([&name, cupsd] {
    win::HANDLE h;
    if (OpenCode(name, &h) != 0) return 10;  // the connection is kept from here on
    win::ClosePrinter(h);
    kill(cupsd, SIGSTOP);
    const auto start = Clock::now();
    const win::DWORD code = OpenCode(name, &h);
    const auto took = Clock::now() - start;
    kill(cupsd, SIGCONT);
    if (code != win::RPC_S_SERVER_UNAVAILABLE) return 11;
    if (took >= kOneRequest) return 12;
    // Thawed, the scheduler answers again on a fresh connection.
    if (OpenCode(name, &h) != 0) return 13;
    win::ClosePrinter(h);
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(BrokenPipe, SpoolPeekKeepsItsExitCodeWhenNobodyReads) {
  ASSERT_TRUE(CupsScheduler::Attach());
  tavtest::ChildResult r = tavtest::RunInChild([] {
    int fds[2];
    if (pipe(fds) != 0) return 10;
    close(fds[0]);  // the reader has gone, as in SpoolPeek paused | true
    dup2(fds[1], 1);
    close(fds[1]);
    execl(SPOOLPEEK_BINARY, SPOOLPEEK_BINARY, "paused", static_cast<char *>(nullptr));
    return 11;
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
