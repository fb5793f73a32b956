// check_printer as a process against the private CUPS scheduler: the plugin state, its one line and the
// performance data for queues in each state a scheduler gives them (idle, printing, disabled, jammed, low
// on toner, a dead device with a stuck job, stopped by a failing backend, refusing jobs), for servers that
// never answer or are not there, and for several queues of one server in one run.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cups_scheduler.h"
#include "support/ipp_misbehaving_server.h"
#include "support/process.h"

namespace {

using tavtest::CupsScheduler;
using tavtest::MisbehavingIppServer;

struct PluginRun {
  int state;
  std::string out;
  std::chrono::steady_clock::duration took;
};

PluginRun CheckPrinter(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {CHECK_PRINTER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  tavtest::ChildResult r = tavtest::RunProgram(argv, {"CUPS_SERVER=" + CupsScheduler::Server()}, 40);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "");
  return {r.exitCode, r.out, std::chrono::steady_clock::now() - start};
}

// Gives a queue of the scheduler these printer-state-reasons, as a printer's backend reports them
// (CUPS-Add-Modify-Printer with printer-state-reasons).
bool SetReasons(const std::string &queue, const std::vector<const char *> &reasons) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "127.0.0.1", CupsScheduler::Port(),
                   "/printers/%s", queue.c_str());
  ipp_t *request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                static_cast<int>(reasons.size()), nullptr, reasons.data());
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << queue << ": " << cupsLastErrorString();
  return cupsLastError() == IPP_STATUS_OK;
}

// A page to print: the one the scheduler's folder holds, which its own user can read.
std::string Page() { return std::string(std::getenv("TAVTEST_CUPS_SCHEDULER")) + "/page.txt"; }

bool Print(const std::string &queue) {
  tavtest::ChildResult r = CupsScheduler::Client({"lp", "-d", queue, Page()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

std::string Server() { return CupsScheduler::Server(); }

class CheckPrinterStates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CupsScheduler::Attach()); }

  // Runs the plugin until it prints `line` (a job reaches its backend within moments) or 15 s have passed.
  static PluginRun Settled(const std::vector<std::string> &args, const std::string &line) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    PluginRun run = CheckPrinter(args);
    while (run.out != line && std::chrono::steady_clock::now() < until) {
      usleep(200 * 1000);
      run = CheckPrinter(args);
    }
    return run;
  }
};

// The queues of the state table, in the states a scheduler gives them, made by the one test that reads them
// and removed after it.
class StateQueues {
 public:
  StateQueues() {
    // A device that accepts the backend's connection and never answers keeps a job printing; one where
    // nothing listens keeps it stuck, the backend retrying without a word to the queue's state.
    EXPECT_TRUE(CupsScheduler::AddQueue(
        "cp-printing", {"-v", "ipp://127.0.0.1:" + std::to_string(silentDevice_.Port()) + "/printers/slow"}));
    EXPECT_TRUE(CupsScheduler::AddQueue("cp-dead", {"-v", "ipp://127.0.0.1:1/printers/gone"}));
    // The backend is told the remote queue does not exist, and the scheduler stops the queue.
    EXPECT_TRUE(CupsScheduler::AddQueue(
        "cp-failed", {"-v", "ipp://127.0.0.1:" + std::to_string(CupsScheduler::Port()) + "/printers/cp-none"}));
    for (const char *queue : {"cp-idle", "cp-disabled", "cp-jam", "cp-toner", "cp-rejecting"})
      EXPECT_TRUE(CupsScheduler::AddQueue(queue));
    EXPECT_EQ(CupsScheduler::Client({"cupsdisable", "cp-disabled"}).exitCode, 0);
    EXPECT_EQ(CupsScheduler::Client({"cupsdisable", "cp-jam"}).exitCode, 0);
    EXPECT_TRUE(SetReasons("cp-jam", {"paused", "media-jam-error"}));
    EXPECT_TRUE(SetReasons("cp-toner", {"toner-low"}));
    EXPECT_EQ(CupsScheduler::Client({"cupsreject", "cp-rejecting"}).exitCode, 0);
    for (const char *queue : {"cp-printing", "cp-dead", "cp-failed"}) EXPECT_TRUE(Print(queue));
  }
  ~StateQueues() {
    for (const char *queue : {"cp-idle", "cp-printing", "cp-dead", "cp-failed", "cp-disabled", "cp-jam", "cp-toner",
                              "cp-rejecting"})
      CupsScheduler::DeleteQueue(queue);
  }

 private:
  MisbehavingIppServer silentDevice_{MisbehavingIppServer::Behaviour::kSilent};
};

struct StateRow {
  std::vector<std::string> args;
  int state;
  std::string line;
};

TEST_F(CheckPrinterStates, EachQueueStateGivesItsPluginStateLineAndPerformanceData) {
  const StateQueues queues;
  const std::string remote = "\\\\" + Server() + "\\";
  const StateRow rows[] = {
      {{"cp-idle"}, 0, "PRINTER OK - cp-idle is ready | jobs=0;;;0\n"},
      {{"cp-printing"}, 0, "PRINTER OK - cp-printing is printing (1 job) | jobs=1;;;0\n"},
      {{"cp-disabled"}, 1, "PRINTER WARNING - cp-disabled is paused | jobs=0;;;0\n"},
      {{"cp-jam"}, 2, "PRINTER CRITICAL - cp-jam is paused: paper jam | jobs=0;;;0\n"},
      {{"cp-toner"}, 1, "PRINTER WARNING - cp-toner is idle: toner low | jobs=0;;;0\n"},
      // A dead device: the status word is that of a printing queue; the job count tells the rest.
      {{"cp-dead"}, 0, "PRINTER OK - cp-dead is printing (1 job) | jobs=1;;;0\n"},
      {{"-w", "0", "-c", "5", "cp-dead"},
       1,
       "PRINTER WARNING - cp-dead is printing (1 job, outside the warning range 0) | jobs=1;0;5;0\n"},
      // Stopped by the scheduler after the backend failed: paused, with the job it could not print.
      {{"cp-failed"}, 1, "PRINTER WARNING - cp-failed is paused (1 job) | jobs=1;;;0\n"},
      {{"-c", "0", "cp-failed"},
       2,
       "PRINTER CRITICAL - cp-failed is paused (1 job, outside the critical range 0) | jobs=1;;0;0\n"},
      // A queue that refuses new jobs: the status word has no bit for it.
      {{"cp-rejecting"}, 0, "PRINTER OK - cp-rejecting is ready | jobs=0;;;0\n"},
      {{"jobs"}, 0, "PRINTER OK - jobs is ready (3 jobs) | jobs=3;;;0\n"},
      {{"-w", "2", "-c", "@3:5", "jobs"},
       2,
       "PRINTER CRITICAL - jobs is ready (3 jobs, inside the critical range @3:5) | jobs=3;2;@3:5;0\n"},
      {{"cp-missing"}, 2, "PRINTER CRITICAL - no such printer: cp-missing\n"},
      {{remote + "cp-jam"}, 2, "PRINTER CRITICAL - " + remote + "cp-jam is paused: paper jam | jobs=0;;;0\n"},
      {{"private"}, 3, "PRINTER UNKNOWN - access to private denied\n"},
      {{"\\\\127.0.0.1:1\\cp-idle"}, 3, "PRINTER UNKNOWN - print server 127.0.0.1:1 cannot be reached\n"},
      {{"-u", "critical", "\\\\127.0.0.1:1\\cp-idle"},
       2,
       "PRINTER CRITICAL - print server 127.0.0.1:1 cannot be reached\n"},
      {{"-H", Server(), "cp-idle", "cp-jam", "cp-toner", "cp-disabled", "cp-missing", "cp-dead"},
       2,
       "PRINTER CRITICAL - 6 queues on " + Server() +
           ": cp-jam is paused: paper jam / no such printer: cp-missing / cp-toner is idle: toner low / "
           "cp-disabled is paused / 2 OK | cp-idle=0;;;0 cp-jam=0;;;0 cp-toner=0;;;0 cp-disabled=0;;;0 "
           "cp-dead=1;;;0\n"},
      {{"-H", Server(), "cp-idle", "cp-printing", "jobs"},
       0,
       "PRINTER OK - 3 queues on " + Server() + ": 3 OK (4 jobs) | cp-idle=0;;;0 cp-printing=1;;;0 jobs=3;;;0\n"},
      {{"-H", "127.0.0.1:1", "cp-idle", "cp-jam"},
       3,
       "PRINTER UNKNOWN - 2 queues on 127.0.0.1:1: print server 127.0.0.1:1 cannot be reached (2 queues not "
       "checked)\n"},
  };
  for (const StateRow &row : rows) {
    std::string label;
    for (const std::string &a : row.args) label += " " + a;
    PluginRun run = Settled(row.args, row.line);
    EXPECT_EQ(run.out, row.line) << label;
    EXPECT_EQ(run.state, row.state) << label;
  }
}

// A server that accepts the connection and never answers is told apart from a queue that is not there,
// within the default time limit, with one request whatever the number of its queues.
TEST_F(CheckPrinterStates, ASilentServerIsUnreachableWithinTheTimeLimit) {
  MisbehavingIppServer silent(MisbehavingIppServer::Behaviour::kSilent);
  const std::string server = "127.0.0.1:" + std::to_string(silent.Port());
  const StateRow rows[] = {
      {{silent.PrinterName("cp-idle")}, 3, "PRINTER UNKNOWN - print server " + server + " cannot be reached\n"},
      {{"-u", "critical", "-H", server, "a", "b", "c"},
       2,
       "PRINTER CRITICAL - 3 queues on " + server + ": print server " + server +
           " cannot be reached (3 queues not checked)\n"},
  };
  for (const StateRow &row : rows) {
    const int before = silent.Requests();
    PluginRun run = CheckPrinter(row.args);
    EXPECT_EQ(run.out, row.line);
    EXPECT_EQ(run.state, row.state);
    EXPECT_LT(run.took, std::chrono::seconds(15));
    EXPECT_LE(silent.Requests() - before, 1);
  }
}

// A description beyond the library's 10000 bytes is still read: the queue exists and answered.
TEST_F(CheckPrinterStates, ALargeDescriptionIsRead) {
  MisbehavingIppServer huge(MisbehavingIppServer::Behaviour::kHugeAttribute);
  PluginRun run = CheckPrinter({huge.PrinterName("office")});
  EXPECT_EQ(run.out, "PRINTER OK - " + huge.PrinterName("office") + " is ready | jobs=0;;;0\n");
  EXPECT_EQ(run.state, 0);
}

}  // namespace
