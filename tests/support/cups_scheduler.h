// The private CUPS scheduler of the end-to-end tests, as a test sees it.
//
// tests/support/cups_scheduler.sh starts one scheduler per build folder as the CTest fixture
// "cups_scheduler" and stops it when the run ends; tests/e2e/CMakeLists.txt registers every e2e suite
// with FIXTURES_REQUIRED cups_scheduler and TAVTEST_CUPS_SCHEDULER naming its state folder. A suite
// attaches in SetUpTestSuite (before anything asks libcups for its server):
//
//   static void SetUpTestSuite() { ASSERT_TRUE(tavtest::CupsScheduler::Attach()); }
//
// Its queues: "ready" (idle), "paused" (cupsdisable), "jobs" (three held jobs; device URI with a user
// name and password), "locked" (administration refused by policy), "private" (even reading its
// attributes needs credentials nobody has). They are shared by every suite of
// the run, which may run at the same time: a test that changes a queue makes its own with AddQueue.
#ifndef TESTS_SUPPORT_CUPS_SCHEDULER_H
#define TESTS_SUPPORT_CUPS_SCHEDULER_H

#include <string>
#include <vector>

#include "support/process.h"

namespace tavtest {

class CupsScheduler {
 public:
  // Reads the state folder named by TAVTEST_CUPS_SCHEDULER and sets CUPS_SERVER for this process (and
  // the programs it runs). When no scheduler runs it records a test failure that says why and returns
  // false.
  static bool Attach();
  // "127.0.0.1:PORT" of the attached scheduler, and its port.
  static const std::string &Server();
  static int Port();
  // \\127.0.0.1:PORT\queue: the network form of a queue's name.
  static std::string NetworkName(const std::string &queue);

  // Runs a CUPS client program (lpadmin, cupsdisable, cupsenable, lp, ...) against the scheduler.
  static ChildResult Client(const std::vector<std::string> &args);
  // Creates (or replaces) an idle queue printing to /dev/null; `options` go to lpadmin as they stand
  // (e.g. {"-o", "printer-op-policy=refuse"}). True on success.
  static bool AddQueue(const std::string &name, const std::vector<std::string> &options = {});
  // Queues `count` held jobs on `queue`. True on success.
  static bool HoldJobs(const std::string &queue, int count);
  static bool DeleteQueue(const std::string &name);
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_CUPS_SCHEDULER_H
