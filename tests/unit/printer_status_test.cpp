// GetPrinterStatus and IfPrinterPaused over the in-memory spooler.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "tavutils.h"

namespace {

// Checks how a printer's status word becomes a small result code: 1 for exactly paused, 4 for
// exactly pending deletion, 5 for other words, and 0 when the printer cannot be opened or read.
// Each test sets up its own in-memory spooler, adds printers by name, queries them and then
// inspects results or the spooler's counters. IfPrinterPaused has to agree with code 1.
struct StatusRow {
  win::DWORD status;
  int expected;
};

class StatusWords : public ::testing::TestWithParam<StatusRow> {};

// A paused printer that also reports an error gives 5, where a test of the paused bit alone would
// give 1.
TEST_P(StatusWords, AreComparedWholeNotBitwise) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("P", GetParam().status);
  EXPECT_EQ(GetPrinterStatus("P"), GetParam().expected) << "status word 0x" << std::hex << GetParam().status;
  EXPECT_EQ(IfPrinterPaused("P"), GetParam().expected == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusWords,
    ::testing::Values(StatusRow{0, 5},                                                       // idle, ready
                      StatusRow{win::PRINTER_STATUS_PAUSED, 1},                              //
                      StatusRow{win::PRINTER_STATUS_PENDING_DELETION, 4},                    //
                      StatusRow{win::PRINTER_STATUS_PAUSED | win::PRINTER_STATUS_ERROR, 5},  //
                      StatusRow{win::PRINTER_STATUS_PAUSED | win::PRINTER_STATUS_PAPER_OUT, 5},  //
                      StatusRow{win::PRINTER_STATUS_PENDING_DELETION | win::PRINTER_STATUS_PAUSED, 5},
                      StatusRow{win::PRINTER_STATUS_PENDING_DELETION | win::PRINTER_STATUS_PRINTING, 5},
                      StatusRow{win::PRINTER_STATUS_ERROR, 5}, StatusRow{win::PRINTER_STATUS_PRINTING, 5},
                      StatusRow{win::PRINTER_STATUS_OFFLINE, 5}, StatusRow{0xFFFFFFFFu, 5}));

// Bytes the in-memory printer's description takes apart from its comment.
win::DWORD DescriptionSizeWithComment(tavtest::MemorySpooler &spooler, const std::string &comment) {
  // The comment stays on the printer after the return, and the size test relies on that for its
  // next query.
  spooler.Find("P")->description.comment = comment;
  win::HANDLE h = nullptr;
  win::OpenPrinterA(const_cast<char *>("P"), &h, nullptr);
  win::DWORD needed = 0;
  // A buffer of zero bytes makes the call fail but still report the size it needs.
  win::GetPrinterA(h, 2, nullptr, 0, &needed);
  win::ClosePrinter(h);
  return needed;
}

TEST(PrinterStatus, DescriptionMustFitTenThousandBytes) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("P", win::PRINTER_STATUS_PAUSED);
  const win::DWORD base = DescriptionSizeWithComment(*spooler, "");
  // Keeps the unsigned total - base below from wrapping round, since the smallest total is 9999.
  ASSERT_LT(base, 10000u);
  // Comments that make the whole description 9999, 10000 and 10001 bytes.
  for (win::DWORD total : {9999u, 10000u, 10001u}) {
    std::string comment(total - base, 'c');
    // Confirms that each comment character adds one byte, so the limit is tested at the exact
    // sizes.
    ASSERT_EQ(DescriptionSizeWithComment(*spooler, comment), total);
    EXPECT_EQ(GetPrinterStatus("P"), total <= 10000 ? 1 : 0) << total << " bytes";
  }
  // No retry with a larger buffer: one read per query.
  const int reads = spooler->Describes();
  // The printer still has its 10001-byte description, so this query fails for size, the case where
  // a retry would show as a second read.
  GetPrinterStatus("P");
  EXPECT_EQ(spooler->Describes(), reads + 1);
}

TEST(PrinterStatus, FailuresGiveZero) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("open fails").openError = win::RPC_S_SERVER_UNAVAILABLE;
  spooler->Add("read fails").describeError = win::ERROR_ACCESS_DENIED;
  // Three of these names were never added: "missing", the empty name and the one with a server
  // part.
  for (const char *name : {"missing", "open fails", "read fails", "", "\\\\nowhere\\P"}) {
    EXPECT_EQ(GetPrinterStatus(name), 0) << name;
    EXPECT_FALSE(IfPrinterPaused(name)) << name;
  }
}

TEST(PrinterStatus, EveryPathClosesTheHandle) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("ready");
  spooler->Add("read fails").describeError = win::ERROR_ACCESS_DENIED;
  // Well over the 10000 bytes that fit, so the read fails after the handle has been opened.
  spooler->Add("too big").description.comment = std::string(20000, 'x');
  spooler->Add("open leaves an error").openLeavesError = win::ERROR_NOT_ENOUGH_MEMORY;
  for (const char *name : {"ready", "read fails", "too big", "open leaves an error"}) {
    GetPrinterStatus(name);
    // Checked after each query, so a leaked handle is reported under the name that caused it.
    EXPECT_EQ(spooler->LiveHandles(), 0) << name;
  }
}

TEST(PrinterStatus, StaleLastErrorDoesNotFailAGoodQuery) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("P", win::PRINTER_STATUS_PAUSED);
  win::SetLastError(win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterStatus("P"), 1);
  // Set anew because the query before may have changed the last error.
  win::SetLastError(0xDEADBEEF);
  EXPECT_TRUE(IfPrinterPaused("P"));
}

TEST(PrinterStatus, EveryCallQueriesAfresh) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("P", win::PRINTER_STATUS_PAUSED);
  EXPECT_EQ(GetPrinterStatus("P"), 1);
  // Changed behind the function's back: a remembered status would still say paused.
  spooler->Find("P")->description.status = 0;
  EXPECT_FALSE(IfPrinterPaused("P"));
  // One open for each of the two queries so far.
  EXPECT_EQ(spooler->Opens(), 2);
  spooler->Remove("P");
  EXPECT_EQ(GetPrinterStatus("P"), 0);
}

}  // namespace
