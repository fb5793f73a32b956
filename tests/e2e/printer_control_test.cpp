// The printer control commands and the default printer against the private CUPS scheduler, called by a
// small program in C linked with the shared library (printer_admin.c), and checked with SpoolPeek and the
// scheduler's own client programs.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cups_scheduler.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

using tavtest::ChildResult;
using tavtest::CupsScheduler;

// A queue name of this run's own, so that suites running at the same time never share it.
std::string OwnQueue(const std::string &what) {
  return "e2e-control-" + what + "-" + std::to_string(getpid());
}

std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class PrinterControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CupsScheduler::Attach());
    // A destination named in the environment would override the user's default for lp and lpstat.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
  }

  // Runs printer_admin with `command` on `printer` in this test's sandbox, with `env` added.
  ChildResult Admin(const std::string &command, const std::string &printer,
                    std::vector<std::string> env = {}) {
    env.push_back("CUPS_SERVER=" + CupsScheduler::Server());
    ChildResult r = tavtest::RunProgram({PRINTER_ADMIN_BINARY, command, printer}, env);
    EXPECT_EQ(r.signal, 0) << command << " " << printer;
    return r;
  }

  static int SpoolPeek(const std::string &printer) {
    return tavtest::RunProgram({SPOOLPEEK_BINARY, printer}, {"CUPS_SERVER=" + CupsScheduler::Server()})
        .exitCode;
  }

  // The error box of printer_admin: its own path, as the platform names it, then the system's text.
  static std::string ErrorBox(const std::string &text) {
    char real[PATH_MAX];
    std::string caption = realpath(PRINTER_ADMIN_BINARY, real) ? real : PRINTER_ADMIN_BINARY;
    for (char &c : caption)
      if (c == '/') c = '\\';
    return "\nZ:" + caption + "\n" + text;
  }

  tavtest::Sandbox sandbox;  // TAVUTILS_PREFIX for printer_admin: its user's settings live there
};

TEST_F(PrinterControl, AProgramInCPausesAndResumesAQueue) {
  const std::string queue = OwnQueue("pause");
  ASSERT_TRUE(CupsScheduler::AddQueue(queue));
  ASSERT_EQ(SpoolPeek(queue), 1);

  ChildResult r = Admin("pause", queue);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "pause " + queue + ": true\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(SpoolPeek(queue), 2);
  EXPECT_NE(CupsScheduler::Client({"lpstat", "-p", queue}).out.find("disabled"), std::string::npos);
  // Pausing a paused queue is accepted and reports it paused.
  EXPECT_EQ(Admin("pause", queue).out, "pause " + queue + ": true\n");

  // Resumed through its network name.
  const std::string network = CupsScheduler::NetworkName(queue);
  r = Admin("resume", network);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "resume " + network + ": true\n");
  EXPECT_EQ(SpoolPeek(queue), 1);
  // Resuming a ready queue is accepted too.
  EXPECT_EQ(Admin("resume", queue).out, "resume " + queue + ": true\n");
  EXPECT_EQ(SpoolPeek(queue), 1);
  CupsScheduler::DeleteQueue(queue);
}

TEST_F(PrinterControl, PurgeEmptiesAQueueOfThreeJobs) {
  const std::string queue = OwnQueue("purge");
  ASSERT_TRUE(CupsScheduler::AddQueue(queue));
  ASSERT_TRUE(CupsScheduler::HoldJobs(queue, 3));
  EXPECT_EQ(Admin("jobs", queue).out, "jobs " + queue + ": 3\n");
  ChildResult r = Admin("purge", queue);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "purge " + queue + ": true\n");
  EXPECT_EQ(Admin("jobs", queue).out, "jobs " + queue + ": 0\n");
  EXPECT_EQ(CupsScheduler::Client({"lpstat", "-o", queue}).out, "");
  // An empty queue purges too.
  EXPECT_EQ(Admin("purge", queue).out, "purge " + queue + ": true\n");
  CupsScheduler::DeleteQueue(queue);
}

TEST_F(PrinterControl, JobCountsOfTheSharedQueues) {
  EXPECT_EQ(Admin("jobs", "jobs").out, "jobs jobs: 3\n");
  EXPECT_EQ(Admin("jobs", CupsScheduler::NetworkName("jobs")).out,
            "jobs " + CupsScheduler::NetworkName("jobs") + ": 3\n");
  EXPECT_EQ(Admin("jobs", "ready").out, "jobs ready: 0\n");
}

TEST_F(PrinterControl, AQueueThatRefusesAdministrationEndsTheCommandWithAccessDenied) {
  for (const std::string &command : std::vector<std::string>{"pause", "resume", "purge"}) {
    ChildResult r = Admin(command, "locked");
    EXPECT_EQ(r.exitCode, 255) << command;
    // Printed before the call, flushed by the normal exit; no result after it.
    EXPECT_EQ(r.out, command + " locked: ") << command;
    EXPECT_EQ(r.err, ErrorBox("Access is denied.\r\n")) << command;
  }
  EXPECT_EQ(SpoolPeek("locked"), 1);
  // Reading the job count needs no administrative rights.
  ChildResult r = Admin("jobs", "locked");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "jobs locked: 0\n");
}

TEST_F(PrinterControl, AnUnknownQueueEndsEveryCallWithTheInvalidNameText) {
  for (const std::string &printer :
       {std::string("e2e-no-such-queue"), CupsScheduler::NetworkName("e2e-none")}) {
    for (const std::string &command : std::vector<std::string>{"pause", "resume", "purge", "jobs"}) {
      ChildResult r = Admin(command, printer);
      EXPECT_EQ(r.exitCode, 255) << command << " " << printer;
      EXPECT_EQ(r.out, command + " " + printer + ": ") << command;
      EXPECT_EQ(r.err, ErrorBox("The printer name is invalid.\r\n")) << command << " " << printer;
    }
  }
}

// cmdSetDefaultPrinter makes the queue the user's default destination: lpstat -d reports it and lp
// without -d prints there. The user's CUPS settings of this test live in folders of its own (HOME, and
// the client's server root, where some versions keep root's), never in the machine's.
class DefaultPrinter : public PrinterControl {
 protected:
  void SetUp() override {
    home_ = sandbox.MakeDir("home");
    serverRoot_ = sandbox.MakeDir("cups");
    machineFiles_ = MachineFiles();
  }
  void TearDown() override { EXPECT_EQ(MachineFiles(), machineFiles_) << "the machine's lpoptions changed"; }

  std::vector<std::string> Env() const { return {"HOME=" + home_, "CUPS_SERVERROOT=" + serverRoot_}; }
  ChildResult Client(const std::vector<std::string> &args) const {
    std::vector<std::string> env = Env();
    env.push_back("CUPS_SERVER=" + CupsScheduler::Server());
    return tavtest::RunProgram(args, env, 30);
  }
  // The lpoptions file libcups writes for this user: ~/.cups/lpoptions, or for root with some versions
  // the server root's own.
  std::string UserOptions() const {
    const std::string user = home_ + "/.cups/lpoptions";
    return Contents(user) != "(missing)" ? user : serverRoot_ + "/lpoptions";
  }
  std::string UserSettings() const { return sandbox.Prefix() + "/drive_c/WINDOWS/win.ini"; }

  static std::vector<std::string> MachineFiles() {
    const char *home = getenv("HOME");
    return {Contents("/etc/cups/lpoptions"),
            Contents(std::string(home ? home : "/nonexistent") + "/.cups/lpoptions")};
  }

  std::string home_, serverRoot_;
  std::vector<std::string> machineFiles_;
};

TEST_F(DefaultPrinter, MakesAQueueTheDefaultThatLpstatReportsAndLpUses) {
  const std::string queue = OwnQueue("default");
  ASSERT_TRUE(CupsScheduler::AddQueue(queue));

  ChildResult r = Admin("default", queue, Env());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "default " + queue + ": true\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Client({"lpstat", "-d"}).out, "system default destination: " + queue + "\n");
  r = Client({"lp", "-H", "hold", sandbox.WriteFile(sandbox.Root() + "/page.txt", "page\n")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("request id is " + queue + "-", 0), 0u) << r.out;
  EXPECT_NE(Contents(UserOptions()).find("Default " + queue), std::string::npos) << Contents(UserOptions());
  EXPECT_EQ(Contents(UserSettings()), "[windows]\r\ndevice=" + queue + ",WINSPOOL,file:///dev/null\r\n");
  CupsScheduler::DeleteQueue(queue);
}

TEST_F(DefaultPrinter, ANetworkNameIsConnectedAndKeepsTheUsersSavedOptions) {
  const std::string first = OwnQueue("first");
  const std::string second = OwnQueue("second");
  ASSERT_TRUE(CupsScheduler::AddQueue(first));
  ASSERT_TRUE(CupsScheduler::AddQueue(second));
  ASSERT_EQ(Admin("default", first, Env()).exitCode, 0);
  // An option the user saved for the other queue.
  ASSERT_EQ(Client({"lpoptions", "-p", second, "-o", "copies=2"}).exitCode, 0);

  const std::string network = CupsScheduler::NetworkName(second);
  ChildResult r = Admin("default", network, Env());
  EXPECT_EQ(r.out, "default " + network + ": true\n") << r.err;
  EXPECT_EQ(Client({"lpstat", "-d"}).out, "system default destination: " + second + "\n");
  const std::string options = Contents(UserOptions());
  EXPECT_NE(options.find("Default " + second + " copies=2"), std::string::npos) << options;
  // The entry names the printer as the spooler describes it, and the connection is the user's own.
  EXPECT_EQ(Contents(UserSettings()), "[windows]\r\ndevice=" + network +
                                          ",WINSPOOL,file:///dev/null\r\n"
                                          "[Devices]\r\n" +
                                          network + "=winspool,Ne00:\r\n");

  // A printer that does not exist changes nothing, box or no box.
  r = Admin("default-quiet", "e2e-no-such-queue", Env());
  EXPECT_EQ(r.out, "default-quiet e2e-no-such-queue: false\n");
  EXPECT_EQ(r.err, "");
  r = Admin("default", "e2e-no-such-queue", Env());
  EXPECT_EQ(r.out, "default e2e-no-such-queue: false\n");
  EXPECT_EQ(r.err, ErrorBox("The printer name is invalid.\r\n"));
  EXPECT_EQ(Client({"lpstat", "-d"}).out, "system default destination: " + second + "\n");
  EXPECT_EQ(Contents(UserOptions()), options);
  CupsScheduler::DeleteQueue(first);
  CupsScheduler::DeleteQueue(second);
}

}  // namespace
