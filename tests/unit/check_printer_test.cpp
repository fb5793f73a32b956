// check_printer's run in a child process over the in-memory spooler, for what no scheduler gives on demand:
// every bit of the status word and the worst of several, each last-error code of a failed open or read, the
// handle an open leaves behind, a stale last-error code, performance data labels, the worst of several queues,
// a server lost in the middle of a run, and the time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "tool/check_printer.h"

namespace {

using tavtest::MemorySpooler;

// Runs the plugin with `args` on the printers `setUp` adds. The child reports on standard error any handle
// still open after the run, and any open the run made beyond `opens` (when given).
tavtest::ChildResult RunPlugin(std::vector<std::string> args, const std::function<void(MemorySpooler &)> &setUp,
                         int opens = -1) {
  return tavtest::RunInChild([&] {
    tavtest::ScopedMemorySpooler spooler;
    setUp(*spooler);
    std::vector<char *> argv{const_cast<char *>("check_printer")};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int state = CheckPrinterMain(static_cast<int>(argv.size() - 1), argv.data());
    if (spooler->LiveHandles() != 0) std::fprintf(stderr, "%d handles left open\n", spooler->LiveHandles());
    if (opens >= 0 && spooler->Opens() != opens) std::fprintf(stderr, "%d opens, not %d\n", spooler->Opens(), opens);
    return state;
  });
}

struct StatusRow {
  win::DWORD status;
  win::DWORD jobs;
  int state;
  std::string text;
};

TEST(CheckPrinterStatusWord, EveryBitAndTheWorstOfSeveral) {
  using namespace win;
  const StatusRow rows[] = {
      {0, 0, 0, "q is ready"},
      {PRINTER_STATUS_PRINTING, 2, 0, "q is printing (2 jobs)"},
      {PRINTER_STATUS_PROCESSING, 0, 0, "q is processing"},
      {PRINTER_STATUS_BUSY, 0, 0, "q is busy"},
      {PRINTER_STATUS_WARMING_UP, 0, 0, "q is warming up"},
      {PRINTER_STATUS_INITIALIZING, 0, 0, "q is initializing"},
      {PRINTER_STATUS_WAITING, 0, 0, "q is waiting"},
      {PRINTER_STATUS_IO_ACTIVE, 0, 0, "q is active"},
      {PRINTER_STATUS_POWER_SAVE, 0, 0, "q is in power save"},
      {PRINTER_STATUS_PRINTING | PRINTER_STATUS_WAITING, 1, 0, "q is printing and waiting (1 job)"},
      {PRINTER_STATUS_PAUSED, 0, 1, "q is paused"},
      {PRINTER_STATUS_PAUSED, 4, 1, "q is paused (4 jobs)"},
      {PRINTER_STATUS_TONER_LOW, 0, 1, "q is idle: toner low"},
      {PRINTER_STATUS_PRINTING | PRINTER_STATUS_TONER_LOW, 0, 1, "q is printing: toner low"},
      {PRINTER_STATUS_MANUAL_FEED, 0, 1, "q is idle: manual feed"},
      {PRINTER_STATUS_PAGE_PUNT, 0, 1, "q is idle: page punt"},
      {PRINTER_STATUS_PENDING_DELETION, 0, 1, "q is idle: pending deletion"},
      {0x04000000, 0, 1, "q is idle: status bits 0x4000000"},
      {PRINTER_STATUS_ERROR, 0, 2, "q is idle: error"},
      {PRINTER_STATUS_PAPER_JAM, 0, 2, "q is idle: paper jam"},
      {PRINTER_STATUS_PAPER_OUT, 0, 2, "q is idle: paper out"},
      {PRINTER_STATUS_PAPER_PROBLEM, 0, 2, "q is idle: paper problem"},
      {PRINTER_STATUS_NO_TONER, 0, 2, "q is idle: no toner"},
      {PRINTER_STATUS_DOOR_OPEN, 0, 2, "q is idle: door open"},
      {PRINTER_STATUS_OFFLINE, 0, 2, "q is idle: offline"},
      {PRINTER_STATUS_NOT_AVAILABLE, 0, 2, "q is idle: not available"},
      {PRINTER_STATUS_USER_INTERVENTION, 0, 2, "q is idle: user intervention"},
      {PRINTER_STATUS_OUTPUT_BIN_FULL, 0, 2, "q is idle: output bin full"},
      {PRINTER_STATUS_OUT_OF_MEMORY, 0, 2, "q is idle: out of memory"},
      {PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR, 0, 2, "q is paused: error"},
      {PRINTER_STATUS_PAUSED | PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_TONER_LOW, 1, 2,
       "q is paused: paper jam, door open, toner low (1 job)"},
      {PRINTER_STATUS_SERVER_UNKNOWN, 0, 3, "q is idle: status unknown"},
      // The worst decides: CRITICAL over UNKNOWN, UNKNOWN over WARNING.
      {PRINTER_STATUS_SERVER_UNKNOWN | PRINTER_STATUS_PAPER_OUT, 0, 2, "q is idle: paper out, status unknown"},
      {PRINTER_STATUS_PAUSED | PRINTER_STATUS_SERVER_UNKNOWN, 0, 3, "q is paused: status unknown"},
  };
  for (const StatusRow &row : rows) {
    tavtest::ChildResult r = RunPlugin({"q"}, [&](MemorySpooler &s) { s.Add("q", row.status).description.cJobs = row.jobs; });
    const std::string perf = " | jobs=" + std::to_string(row.jobs) + ";;;0\n";
    const char *names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    EXPECT_EQ(r.out, std::string("PRINTER ") + names[row.state] + " - " + row.text + perf) << std::hex << row.status;
    EXPECT_EQ(r.exitCode, row.state) << std::hex << row.status;
    EXPECT_EQ(r.err, "") << std::hex << row.status;
  }
}

struct FailureRow {
  win::DWORD openError;
  win::DWORD openLeavesError;
  win::DWORD describeError;
  std::string line;
};

TEST(CheckPrinterFailures, EachLastErrorGivesItsStateAndNoHandleStaysOpen) {
  const FailureRow rows[] = {
      {1801, 0, 0, "PRINTER CRITICAL - no such printer: q\n"},
      {5, 0, 0, "PRINTER UNKNOWN - access to q denied\n"},
      {1722, 0, 0, "PRINTER UNKNOWN - local print server cannot be reached\n"},
      {53, 0, 0, "PRINTER UNKNOWN - local print server cannot be reached\n"},
      {1460, 0, 0, "PRINTER UNKNOWN - local print server cannot be reached\n"},
      {13, 0, 0, "PRINTER UNKNOWN - q cannot be checked (error 13)\n"},
      // An open that succeeds but leaves a code behind is judged by the code; its handle is closed.
      {0, 5, 0, "PRINTER UNKNOWN - access to q denied\n"},
      {0, 0, 1722, "PRINTER UNKNOWN - local print server cannot be reached\n"},
      {0, 0, 5, "PRINTER UNKNOWN - access to q denied\n"},
      {0, 0, 1801, "PRINTER CRITICAL - no such printer: q\n"},
  };
  for (const FailureRow &row : rows) {
    tavtest::ChildResult r = RunPlugin({"q"}, [&](MemorySpooler &s) {
      MemorySpooler::Printer &p = s.Add("q", 0);
      p.openError = row.openError;
      p.openLeavesError = row.openLeavesError;
      p.describeError = row.describeError;
    });
    EXPECT_EQ(r.out, row.line) << row.openError << " " << row.openLeavesError << " " << row.describeError;
    EXPECT_EQ(r.err, "");
  }
}

// A code some earlier call left behind is no failure of the open or the read.
TEST(CheckPrinterFailures, AStaleLastErrorIsNotTakenForAFailure) {
  tavtest::ChildResult r = RunPlugin({"q"}, [](MemorySpooler &s) {
    s.Add("q", 0);
    win::SetLastError(1801);
  });
  EXPECT_EQ(r.out, "PRINTER OK - q is ready | jobs=0;;;0\n");
}

// A description beyond the library's 10000 bytes is read into a buffer of the size the spooler asks for, up
// to a bound no real description comes near.
TEST(CheckPrinterFailures, ADescriptionLargerThanTheLibrarysBufferIsRead) {
  tavtest::ChildResult r = RunPlugin({"q"}, [](MemorySpooler &s) {
    s.Add("q", win::PRINTER_STATUS_PAUSED).description.comment = std::string(30000, 'c');
  });
  EXPECT_EQ(r.out, "PRINTER WARNING - q is paused | jobs=0;;;0\n");
  EXPECT_EQ(r.err, "");
  r = RunPlugin({"q"}, [](MemorySpooler &s) { s.Add("q", 0).description.comment = std::string(17 << 20, 'c'); });
  EXPECT_EQ(r.out, "PRINTER UNKNOWN - q cannot be checked (error 122)\n");
  EXPECT_EQ(r.err, "");
}

TEST(CheckPrinterQueues, TheWorstStateLeadsAndEveryQueueHasItsJobCount) {
  tavtest::ChildResult r =
      RunPlugin({"-w", "3", "-H", "srv", "ok", "warn", "unknown", "crit", "Front Desk", "x=y'z"}, [](MemorySpooler &s) {
        s.Add("\\\\srv\\ok", 0).description.cJobs = 2;
        s.Add("\\\\srv\\warn", win::PRINTER_STATUS_PAUSED);
        s.Add("\\\\srv\\unknown", win::PRINTER_STATUS_SERVER_UNKNOWN);
        s.Add("\\\\srv\\crit", win::PRINTER_STATUS_DOOR_OPEN);
        s.Add("\\\\srv\\Front Desk", 0).description.cJobs = 4;
        s.Add("\\\\srv\\x=y'z", 0);
      });
  EXPECT_EQ(r.out,
            "PRINTER CRITICAL - 6 queues on srv: crit is idle: door open / unknown is idle: status unknown / "
            "warn is paused / Front Desk is ready (4 jobs, outside the warning range 3) / 2 OK | ok=2;3;;0 "
            "warn=0;3;;0 unknown=0;3;;0 crit=0;3;;0 'Front Desk'=4;3;;0 x_y_z=0;3;;0\n");
  EXPECT_EQ(r.exitCode, 2);
}

// Once the server cannot be reached its other queues are not asked; what was read before stays in the line.
TEST(CheckPrinterQueues, AServerLostInTheRunIsAskedNoMore) {
  tavtest::ChildResult r = RunPlugin(
      {"-H", "srv", "a", "b", "c", "d"},
      [](MemorySpooler &s) {
        s.Add("\\\\srv\\a", 0);
        s.Add("\\\\srv\\b", 0).openError = 1722;
        s.Add("\\\\srv\\c", 0);
        s.Add("\\\\srv\\d", 0);
      },
      1);
  EXPECT_EQ(r.out,
            "PRINTER UNKNOWN - 4 queues on srv: print server srv cannot be reached (3 queues not checked) / 1 OK | "
            "a=0;;;0\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "");
}

// Names of several servers: each server is judged apart.
TEST(CheckPrinterQueues, NamesOfSeveralServersAreJudgedByTheirOwnServer) {
  tavtest::ChildResult r = RunPlugin({"-u", "critical", "\\\\down\\a", "\\\\up\\b", "\\\\down\\c"}, [](MemorySpooler &s) {
    s.Add("\\\\down\\a", 0).openError = 1722;
    s.Add("\\\\up\\b", win::PRINTER_STATUS_TONER_LOW);
    s.Add("\\\\down\\c", 0);
  });
  EXPECT_EQ(r.out,
            "PRINTER CRITICAL - 3 queues: print server down cannot be reached (2 queues not checked) / "
            "\\\\up\\b is idle: toner low | '\\\\up\\b'=0;;;0\n");
  EXPECT_EQ(r.exitCode, 2);
}

// The time limit holds for the whole run, at its floor of 11 s even when asked for less.
TEST(CheckPrinterTimeLimit, ARunThatOutlastsItEndsUnknownWithOneLine) {
  tavtest::ChildResult r = RunPlugin({"-t", "2", "-H", "srv", "a", "b"}, [](MemorySpooler &s) {
    s.Add("\\\\srv\\a", 0);
    s.Add("\\\\srv\\b", 0);
    s.AfterDescribe([](const std::string &name) {
      if (name == "\\\\srv\\b") sleep(30);
    });
  });
  EXPECT_EQ(r.out, "PRINTER UNKNOWN - no answer about b within 11 seconds (1 of 2 queues checked)\n");
  EXPECT_EQ(r.exitCode, 3);
}

}  // namespace
