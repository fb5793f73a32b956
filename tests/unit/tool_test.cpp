// SpoolPeek's console bytes and exit codes: in a child process over the in-memory spooler, and the real
// program without a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "tool/spoolpeek.h"

namespace {

const std::string kBanner =
    "\n"
    "\n SpoolPeek: asks the print spooler whether a printer is ready or paused."
    "\n Report problems to the SpoolPeek maintainers, with the command line used."
    "\n -----------------------------------------------------";

const std::string kUsage =
    "\n Usage: SpoolPeek.exe \\\\SERVER_NAME\\PRINTER_NAME or"
    "\n        SpoolPeek.exe PRINTER_NAME."
    "\n Return: 0 - printer or server not exist;"
    "\n         1 - printer ready;"
    "\n         2 - printer paused;"
    "\n         3 - program or argument error."
    "\n -----------------------------------------------------";

std::string Final(int code) { return "\n Program returned " + std::to_string(code) + "."; }

// Runs the tool's entry function with `args` against printers "ready" (status 0), "paused" (status 1)
// and "paused+error".
tavtest::ChildResult RunTool(std::vector<std::string> args) {
  return tavtest::RunInChild([&] {
    tavtest::ScopedMemorySpooler spooler;
    spooler->Add("ready", 0);
    spooler->Add("paused", win::PRINTER_STATUS_PAUSED);
    spooler->Add("paused+error", win::PRINTER_STATUS_PAUSED | win::PRINTER_STATUS_ERROR);
    spooler->Add("pending", win::PRINTER_STATUS_PENDING_DELETION);
    // Paused at the first query, resumed before the second: only the second one decides.
    spooler->Add("resumed", win::PRINTER_STATUS_PAUSED);
    spooler->AfterDescribe([&](const std::string &name) {
      if (name == "resumed") spooler->Find(name)->description.status = 0;
    });
    std::vector<char *> argv{const_cast<char *>("SpoolPeek")};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return SpoolPeekMain(static_cast<int>(argv.size() - 1), argv.data());
  });
}

struct ToolRow {
  std::vector<std::string> args;
  int code;
};

class ToolRuns : public ::testing::TestWithParam<ToolRow> {};

TEST_P(ToolRuns, PrintBannerAndFinalLineOnly) {
  const ToolRow &row = GetParam();
  tavtest::ChildResult r = RunTool(row.args);
  EXPECT_EQ(r.exitCode, row.code);
  EXPECT_EQ(r.out, kBanner + Final(row.code));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolRuns,
    ::testing::Values(ToolRow{{"ready"}, 1}, ToolRow{{"paused"}, 2}, ToolRow{{"paused+error"}, 1},
                      ToolRow{{"pending"}, 1}, ToolRow{{"resumed"}, 1}, ToolRow{{"missing"}, 0},
                      ToolRow{{"\\\\nowhere\\ready"}, 0}, ToolRow{{""}, 0},
                      // Option-like arguments are printer names; further arguments are ignored.
                      ToolRow{{"/?"}, 0}, ToolRow{{"-h"}, 0}, ToolRow{{"paused", "ready"}, 2},
                      ToolRow{{"missing", "paused"}, 0},
                      // 255 bytes fit the name buffer and are queried; 256 bytes do not and are refused.
                      ToolRow{{std::string(255, 'x')}, 0}, ToolRow{{std::string(256, 'x')}, 3},
                      ToolRow{{std::string(4096, 'x')}, 3}));

TEST(Tool, LongNameThatFitsIsQueried) {
  std::string name(255, 'p');
  tavtest::ChildResult r = tavtest::RunInChild([&] {
    tavtest::ScopedMemorySpooler spooler;
    spooler->Add(name, win::PRINTER_STATUS_PAUSED);
    char *argv[] = {const_cast<char *>("SpoolPeek"), name.data(), nullptr};
    return SpoolPeekMain(2, argv);
  });
  EXPECT_EQ(r.exitCode, 2);
}

TEST(Tool, NoArgumentPrintsUsageAndReturnsThree) {
  tavtest::ChildResult r = RunTool({});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, kBanner + kUsage + Final(3));
}

TEST(Tool, RealProgramWithoutTerminalEndsAtOnce) {
  tavtest::ChildResult r = tavtest::RunProgram({SPOOLPEEK_BINARY}, {}, 20);
  EXPECT_EQ(r.signal, 0) << "the key wait did not end without a terminal";
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, kBanner + kUsage + Final(3));
}

}  // namespace
