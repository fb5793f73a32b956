// The spooler's handle side: handles, last-error codes and the packing of the level-2 description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/sentinel.h"

namespace {

using tavtest::kSentinel;

// Returns the handle, or null when the open fails: `h` starts as null and the call's own result is
// dropped. The caller can read the last-error code right after, since nothing here touches it.
win::HANDLE Open(const char *name, win::PRINTER_DEFAULTSA *defaults = nullptr) {
  win::HANDLE h = nullptr;
  win::OpenPrinterA(const_cast<char *>(name), &h, defaults);
  return h;
}

class Spooler : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test adds the printers it needs
  // itself.
  tavtest::ScopedMemorySpooler spooler;
};

TEST_F(Spooler, UnknownPrinterIs1801) {
  // Starts non-null, so the final check proves that the failed open itself stored null.
  win::HANDLE h = reinterpret_cast<win::HANDLE>(1);
  win::SetLastError(kSentinel);
  EXPECT_EQ(win::OpenPrinterA(const_cast<char *>("none"), &h, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, nullptr);
}

TEST_F(Spooler, SuccessLeavesTheLastErrorAlone) {
  spooler->Add("P");
  // Set after Add and just before the open, so that only the open can disturb the code.
  win::SetLastError(kSentinel);
  win::HANDLE h = Open("P");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(win::GetLastError(), kSentinel);
  win::ClosePrinter(h);
}

TEST_F(Spooler, ClosedAndMadeUpHandlesAreInvalid) {
  spooler->Add("P");
  win::HANDLE h = Open("P");
  ASSERT_NE(win::ClosePrinter(h), 0);
  win::BYTE buffer[64];
  win::DWORD needed = 0;
  // Three ways to be invalid: a handle already closed, null, and the address of a local variable
  // that no open returned.
  for (win::HANDLE bad : {h, static_cast<win::HANDLE>(nullptr), reinterpret_cast<win::HANDLE>(&needed)}) {
    win::SetLastError(0);
    EXPECT_EQ(win::GetPrinterA(bad, 2, buffer, sizeof buffer, &needed), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    // Reset again, or the code left by GetPrinterA would satisfy the check on ClosePrinter.
    win::SetLastError(0);
    EXPECT_EQ(win::ClosePrinter(bad), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  }
}

TEST_F(Spooler, PacksEveryPointerInsideTheCallersBuffer) {
  auto &p = spooler->Add("Office", win::PRINTER_STATUS_PAUSED);
  p.description.serverName = "\\\\host";
  p.description.comment = "second floor";
  p.description.driverExtra = {1, 2, 3, 4, 5};
  p.description.cJobs = 7;
  win::HANDLE h = Open("Office");
  win::DWORD needed = 0;
  win::SetLastError(0);
  // The size query: with no buffer the call fails, but still reports the bytes it needs.
  EXPECT_EQ(win::GetPrinterA(h, 2, nullptr, 0, &needed), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(win::PRINTER_INFO_2A));

  // One byte short fails with the same needed size and writes nothing; the exact size succeeds.
  std::vector<win::BYTE> storage(needed + 16, 0xAB);
  // Leaves 8 guard bytes on each side. If `needed` were 600, storage would hold 616 bytes, the
  // buffer would cover 8 to 607, and storage[608] would be the first byte past it.
  win::BYTE *buffer = storage.data() + 8;  // 8-byte aligned inside the vector's allocation
  win::DWORD again = 0;
  win::SetLastError(0);
  EXPECT_EQ(win::GetPrinterA(h, 2, buffer, needed - 1, &again), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  for (win::BYTE b : storage) ASSERT_EQ(b, 0xAB);

  ASSERT_NE(win::GetPrinterA(h, 2, buffer, needed, &again), 0);
  EXPECT_EQ(storage[8 + needed], 0xAB) << "written past the needed size";
  auto *info = reinterpret_cast<win::PRINTER_INFO_2A *>(buffer);
  // The end may equal the buffer's end, because the packing may use the last byte.
  auto inside = [&](const void *ptr, std::size_t size) {
    auto *b = static_cast<const win::BYTE *>(ptr);
    return b >= buffer && b + size <= buffer + needed;
  };
  // Most of these were not set by the test, yet each must point to a terminated string in the
  // buffer; the separator file alone is expected to be null.
  const char *strings[] = {info->pServerName, info->pPrinterName, info->pShareName,  info->pPortName,
                           info->pDriverName, info->pComment,     info->pLocation,   info->pPrintProcessor,
                           info->pDatatype,   info->pParameters};
  for (const char *s : strings) {
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(inside(s, std::strlen(s) + 1));
  }
  EXPECT_EQ(info->pSepFile, nullptr);
  ASSERT_NE(info->pDevMode, nullptr);
  // The five driver bytes directly follow the structure, so both must fit as one block.
  EXPECT_TRUE(inside(info->pDevMode, sizeof(win::DEVMODEA) + 5));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info->pDevMode) % alignof(win::DEVMODEA), 0u);
  EXPECT_EQ(info->pDevMode->dmSize, sizeof(win::DEVMODEA));
  EXPECT_EQ(info->pDevMode->dmDriverExtra, 5);
  // Offset 4 past the structure is the last of the bytes 1 to 5, which shows that the tail was
  // copied in full.
  EXPECT_EQ(reinterpret_cast<const win::BYTE *>(info->pDevMode)[sizeof(win::DEVMODEA) + 4], 5);
  EXPECT_STREQ(info->pPrinterName, "Office");
  EXPECT_STREQ(info->pServerName, "\\\\host");
  EXPECT_STREQ(info->pComment, "second floor");
  EXPECT_STREQ(info->pDatatype, "RAW");
  EXPECT_EQ(info->Status, win::PRINTER_STATUS_PAUSED);
  EXPECT_EQ(info->cJobs, 7u);
  win::ClosePrinter(h);
}

TEST_F(Spooler, OnlyLevelTwoIsRead) {
  spooler->Add("P");
  win::HANDLE h = Open("P");
  // Aligned and roomy, so the level is the only thing left to refuse.
  alignas(8) win::BYTE buffer[4096];
  win::DWORD needed = 0;
  win::SetLastError(0);
  EXPECT_EQ(win::GetPrinterA(h, 1, buffer, sizeof buffer, &needed), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_LEVEL);
  win::ClosePrinter(h);
}

TEST_F(Spooler, CommandsNeedAdministrativeAccess) {
  spooler->Add("P");
  win::HANDLE user = Open("P");
  win::SetLastError(0);
  EXPECT_EQ(win::SetPrinterA(user, 0, nullptr, win::PRINTER_CONTROL_PAUSE), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  win::ClosePrinter(user);

  // The third field is the access asked for; the handle above was opened without defaults and
  // could not pause the printer.
  win::PRINTER_DEFAULTSA all{nullptr, nullptr, win::PRINTER_ALL_ACCESS};
  win::HANDLE admin = Open("P", &all);
  ASSERT_NE(admin, nullptr);
  EXPECT_NE(win::SetPrinterA(admin, 0, nullptr, win::PRINTER_CONTROL_PAUSE), 0);
  EXPECT_EQ(spooler->Find("P")->description.status, win::PRINTER_STATUS_PAUSED);
  win::SetLastError(0);
  // The handle has full access, so the refusal comes from the unknown command 99 and not from the
  // access check.
  EXPECT_EQ(win::SetPrinterA(admin, 0, nullptr, 99), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  win::ClosePrinter(admin);

  // With less access granted than asked for, the open itself fails, before any command is sent.
  spooler->Find("P")->grantedAccess = win::PRINTER_ACCESS_USE;
  win::SetLastError(0);
  EXPECT_EQ(Open("P", &all), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

TEST(LastError, IsPerThread) {
  win::SetLastError(42);
  // Starts as the sentinel, so reading 0 proves that the new thread stored its own initial code.
  // Its later 7 must not replace the 42 here.
  win::DWORD seen = kSentinel;
  std::thread([&] { seen = win::GetLastError(); win::SetLastError(7); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(win::GetLastError(), 42u);
}

}  // namespace
