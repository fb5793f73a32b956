// CmdPrinterPause, CmdPrinterResume, CmdPrinterPurge and GetPrinterJobsNum over the in-memory spooler.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

using tavtest::MemorySpooler;

constexpr win::DWORD kPaused = win::PRINTER_STATUS_PAUSED;
constexpr win::DWORD kError = win::PRINTER_STATUS_ERROR;

// The error box the failing step shows: the program's path as caption, then the system's text.
std::string ErrorBox(const std::string &text) {
  char caption[TAVUTILS_PATH_SIZE] = "";
  win::GetModuleFileNameA(nullptr, caption, sizeof caption);
  return "\n" + std::string(caption) + "\n" + text;
}

class PrinterControl : public ::testing::Test {
 protected:
  tavtest::Sandbox sandbox;  // the box's caption names the program through the sandbox's drives
  tavtest::ScopedMemorySpooler spooler;
};

struct CommandRow {
  const char *command;  // "pause" or "resume"
  win::DWORD before;    // the status word before the command
  win::DWORD after;     // the status word the spooler reports after it
  bool expected;
};

void PrintTo(const CommandRow &row, std::ostream *out) {
  *out << row.command << " 0x" << std::hex << row.before << " to 0x" << row.after;
}

class StatusAfterCommand : public PrinterControl, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(StatusAfterCommand, DecidesTheResultByTheWholeWordReadBack) {
  const CommandRow &row = GetParam();
  MemorySpooler::Printer &printer = spooler->Add("P", row.before);
  printer.statusAfterCommand = row.after;
  const bool pause = std::string(row.command) == "pause";
  EXPECT_EQ(pause ? CmdPrinterPause("P") : CmdPrinterResume("P"), row.expected)
      << row.command << " 0x" << std::hex << row.before << " -> 0x" << row.after;
  ASSERT_EQ(spooler->Commands().size(), 1u);
  EXPECT_EQ(spooler->Commands()[0], pause ? "P:1" : "P:2");
  // Opened twice (describe, then command and read back), read twice, and closed on the way out.
  EXPECT_EQ(spooler->Opens(), 2);
  EXPECT_EQ(spooler->Describes(), 2);
  EXPECT_EQ(spooler->LiveHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusAfterCommand,
    ::testing::Values(CommandRow{"pause", 0, kPaused, true},                 // ready, then paused
                      CommandRow{"pause", kPaused, kPaused, true},           // paused already
                      CommandRow{"pause", kError, kPaused | kError, false},  // paused with an error
                      CommandRow{"pause", 0, kPaused | win::PRINTER_STATUS_PAPER_OUT, false},
                      CommandRow{"pause", 0, 0, false},  // did not stop
                      CommandRow{"pause", 0, win::PRINTER_STATUS_PENDING_DELETION, false},
                      CommandRow{"resume", kPaused, 0, true},  // paused, then ready
                      CommandRow{"resume", 0, 0, true},        // was not paused
                      CommandRow{"resume", kPaused, win::PRINTER_STATUS_PRINTING, true},
                      CommandRow{"resume", kPaused | kError, kPaused | kError, true},  // not paused alone
                      CommandRow{"resume", kPaused, kPaused, false}));                 // stayed paused

TEST_F(PrinterControl, PurgeEmptiesTheQueueAndIsAlwaysTrue) {
  spooler->Add("P").description.cJobs = 3;
  EXPECT_EQ(GetPrinterJobsNum("P"), 3);
  EXPECT_TRUE(CmdPrinterPurge("P"));
  EXPECT_EQ(GetPrinterJobsNum("P"), 0);
  EXPECT_TRUE(CmdPrinterPurge("P"));  // an empty queue
  EXPECT_EQ(spooler->Commands(), (std::vector<std::string>{"P:3", "P:3"}));
  // Purge reads nothing back: one read per call, as GetPrinterJobsNum makes.
  EXPECT_EQ(spooler->Describes(), 4);
  EXPECT_EQ(spooler->LiveHandles(), 0);
}

TEST_F(PrinterControl, JobCountNeedsOnlyTheAccessOfAnyUser) {
  MemorySpooler::Printer &printer = spooler->Add("P");
  printer.description.cJobs = 7;
  printer.grantedAccess = win::PRINTER_ACCESS_USE;
  EXPECT_EQ(GetPrinterJobsNum("P"), 7);
  EXPECT_EQ(spooler->Opens(), 1);
  EXPECT_EQ(spooler->LiveHandles(), 0);
}

TEST_F(PrinterControl, AStaleLastErrorDoesNotFailASoundStep) {
  spooler->Add("P");
  win::SetLastError(win::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CmdPrinterPause("P"));
  win::SetLastError(win::ERROR_INVALID_PRINTER_NAME);
  EXPECT_TRUE(CmdPrinterResume("P"));
  win::SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetPrinterJobsNum("P"), 0);
}

// A failing step of each kind: the printer's setup, and the text of the error it shows.
struct FailureRow {
  const char *step;
  std::function<void(MemorySpooler &)> setUp;
  std::string text;
  bool readBackOnly;  // the step exists for pause and resume only
};

// Runs `call` in a child after printing a line of its own: the child must end with 255 after exactly
// one box, its earlier output flushed, and never return to the caller.
void ExpectEndsAfterOneBox(const std::function<void()> &call, const std::string &text,
                           const std::string &what) {
  tavtest::ChildResult r = tavtest::RunInChild([&] {
    std::fputs("before the call", stdout);
    call();
    std::fputs(" returned", stdout);
    return 7;
  });
  EXPECT_EQ(r.signal, 0) << what;
  EXPECT_EQ(r.exitCode, 255) << what;
  EXPECT_EQ(r.out, "before the call") << what;
  EXPECT_EQ(r.err, ErrorBox(text)) << what;
}

TEST(PrinterControlFailure, TheFirstFailingStepShowsOneBoxAndEndsTheProcess) {
  tavtest::Sandbox sandbox;
  const std::string kInvalidName = "The printer name is invalid.\r\n";
  const std::string kTooSmall = "The data area passed to a system call is too small.\r\n";
  const FailureRow rows[] = {
      {"no such printer", [](MemorySpooler &) {}, kInvalidName, false},
      {"first open", [](MemorySpooler &s) { s.Add("P").openError = win::RPC_S_SERVER_UNAVAILABLE; },
       "The RPC server is unavailable.\r\n", false},
      {"first read", [](MemorySpooler &s) { s.Add("P").description.comment = std::string(20000, 'c'); },
       kTooSmall, false},
      {"second open", [](MemorySpooler &s) { s.Add("P").grantedAccess = win::PRINTER_ACCESS_USE; },
       "Access is denied.\r\n", false},
      {"command", [](MemorySpooler &s) { s.Add("P").controlError = win::ERROR_NOT_SUPPORTED; },
       "The request is not supported.\r\n", false},
      {"read back",
       [](MemorySpooler &s) {
         s.Add("P");
         // The description outgrows the buffer once it has been read the first time.
         s.AfterDescribe(
             [&s](const std::string &name) { s.Find(name)->description.comment = std::string(20000, 'c'); });
       },
       kTooSmall, true},
  };
  const struct {
    const char *name;
    std::function<void()> call;
    bool command;
    bool readsBack;
  } calls[] = {
      {"pause", [] { CmdPrinterPause("P"); }, true, true},
      {"resume", [] { CmdPrinterResume("P"); }, true, true},
      {"purge", [] { CmdPrinterPurge("P"); }, true, false},
      {"jobs", [] { GetPrinterJobsNum("P"); }, false, false},
  };
  for (const FailureRow &row : rows) {
    for (const auto &call : calls) {
      const bool commandStep = std::string(row.step) == "second open" || std::string(row.step) == "command";
      if ((commandStep && !call.command) || (row.readBackOnly && !call.readsBack)) continue;
      tavtest::ScopedMemorySpooler spooler;
      row.setUp(*spooler);
      ExpectEndsAfterOneBox(call.call, row.text, std::string(call.name) + " failing at " + row.step);
    }
  }
}

}  // namespace
