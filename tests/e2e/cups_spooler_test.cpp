// The spooler functions against the private CUPS scheduler: the level-2 description of each queue,
// the control commands, and refusals by policy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/cups_scheduler.h"
#include "support/sandbox.h"
#include "support/sentinel.h"

namespace {

using tavtest::CupsScheduler;

using tavtest::kSentinel;
// Sizes buffer_ and is also the byte count Describe passes to GetPrinterA, so the call is never
// told of more room than there is.
constexpr win::DWORD kDescriptionSize = 10000;

// The tests share one pattern: Open yields a handle and an error code, Describe turns a name into
// a record inside buffer_, and StatusOf and JobsOf pick one field from it. Each of those reads
// overwrites buffer_, so a record pointer must not be used after the next read.
class CupsSpooler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CupsScheduler::Attach()); }

  // Opens `name` (with `access`, or the default access), returning the handle or null; *code gets the
  // last-error code of the open.
  static win::HANDLE Open(const std::string &name, win::DWORD *code, win::ACCESS_MASK access = 0) {
    // The structure is passed only for a nonzero mask; with access 0, OpenPrinterA gets a null
    // pointer and applies its own default.
    win::PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    win::HANDLE h = nullptr;
    // Callers take 0 to mean success, so an error left by an earlier call must not survive into
    // this one.
    win::SetLastError(0);
    win::OpenPrinterA(const_cast<char *>(name.c_str()), &h, access ? &defaults : nullptr);
    *code = win::GetLastError();
    return h;
  }

  // The description of `name`, read as the library reads it; fails the test when it cannot be read.
  const win::PRINTER_INFO_2A *Describe(const std::string &name) {
    win::DWORD code = 0;
    win::HANDLE h = Open(name, &code);
    EXPECT_EQ(code, 0u) << name;
    if (!h) return nullptr;
    win::DWORD needed = 0;
    // The result of GetPrinterA is not looked at; the last-error code alone decides, so it has to
    // start from 0.
    win::SetLastError(0);
    win::GetPrinterA(h, 2, buffer_.data(), kDescriptionSize, &needed);
    // Read before ClosePrinter, which could replace the code.
    code = win::GetLastError();
    win::ClosePrinter(h);
    EXPECT_EQ(code, 0u) << name;
    if (code != 0) return nullptr;
    // The record and the strings it points to lie in buffer_, so they live as long as the fixture
    // and only until the next read.
    return reinterpret_cast<const win::PRINTER_INFO_2A *>(buffer_.data());
  }

  // Sends a level-0 command to `name` through a handle opened with full access; the last-error code.
  static win::DWORD Command(const std::string &name, win::DWORD command) {
    win::DWORD code = 0;
    win::HANDLE h = Open(name, &code, win::PRINTER_ALL_ACCESS);
    // An error from the open is returned like one from the command, so callers cannot tell which
    // of the two steps refused.
    if (!h) return code;
    // If SetPrinterA fails without setting an error, the caller sees kSentinel instead of a 0 that
    // would pass for success.
    win::SetLastError(kSentinel);
    const win::BOOL ok = win::SetPrinterA(h, 0, nullptr, command);
    code = ok ? 0 : win::GetLastError();
    win::ClosePrinter(h);
    return code;
  }

  // The status word and job count of `name`, or kSentinel when it cannot be described.
  win::DWORD StatusOf(const std::string &name) {
    const win::PRINTER_INFO_2A *info = Describe(name);
    // Not 0 on failure, because 0 is the real status of a ready queue.
    return info ? info->Status : kSentinel;
  }
  win::DWORD JobsOf(const std::string &name) {
    const win::PRINTER_INFO_2A *info = Describe(name);
    return info ? info->cJobs : kSentinel;
  }

  // Building a std::string from a null pointer is undefined, so a missing field becomes text that
  // simply fails the comparison.
  static std::string Str(const char *s) { return s ? s : "(null)"; }

  // Heap storage is aligned for the record.
  std::vector<win::BYTE> buffer_ = std::vector<win::BYTE>(kDescriptionSize);
};

TEST_F(CupsSpooler, DescriptionOfTheReadyQueue) {
  const win::PRINTER_INFO_2A *info = Describe("ready");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Status, 0u);
  EXPECT_EQ(info->cJobs, 0u);
  EXPECT_EQ(info->pServerName, nullptr);
  EXPECT_EQ(Str(info->pPrinterName), "ready");
  EXPECT_EQ(Str(info->pPortName), "file:///dev/null");
  EXPECT_EQ(Str(info->pComment), "The ready queue");
  EXPECT_EQ(Str(info->pLocation), "Room 1");
  EXPECT_EQ(Str(info->pDatatype), "RAW");
  EXPECT_NE(info->pDriverName, nullptr);
  EXPECT_NE(info->Attributes & win::PRINTER_ATTRIBUTE_LOCAL, 0u);
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(info->pDevMode->dmDeviceName), "ready");
  EXPECT_EQ(info->pDevMode->dmSize, sizeof(win::DEVMODEA));
  // dmCopies carries a meaning only when dmFields has its flag set.
  if (info->pDevMode->dmFields & win::DM_COPIES) {
    EXPECT_GE(info->pDevMode->u.printer.dmCopies, 1);
  }
}

TEST_F(CupsSpooler, StatusWordAndJobCountOfEachQueue) {
  // Status and job count vary separately: "jobs" holds three jobs and still has status 0.
  const struct {
    const char *queue;
    win::DWORD status;
    win::DWORD jobs;
  } rows[] = {
      {"ready", 0, 0},
      {"paused", win::PRINTER_STATUS_PAUSED, 0},
      {"jobs", 0, 3},
      {"locked", 0, 0},
  };
  for (const auto &row : rows) {
    // Each queue is read by its local and its network name, and both must give the same row: eight
    // descriptions in all.
    for (const std::string &name : {std::string(row.queue), CupsScheduler::NetworkName(row.queue)}) {
      const win::PRINTER_INFO_2A *info = Describe(name);
      ASSERT_NE(info, nullptr) << name;
      EXPECT_EQ(info->Status, row.status) << name;
      EXPECT_EQ(info->cJobs, row.jobs) << name;
    }
  }
}

TEST_F(CupsSpooler, NetworkNameIsKeptInTheDescription) {
  const win::PRINTER_INFO_2A *info = Describe(CupsScheduler::NetworkName("paused"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Str(info->pPrinterName), CupsScheduler::NetworkName("paused"));
  // The literal is two backslashes, so the server name is the printer name without its last
  // backslash and queue.
  EXPECT_EQ(Str(info->pServerName), "\\\\" + CupsScheduler::Server());
  EXPECT_NE(info->Attributes & win::PRINTER_ATTRIBUTE_NETWORK, 0u);
}

TEST_F(CupsSpooler, PortNeverShowsCredentials) {
  const win::PRINTER_INFO_2A *info = Describe("jobs");
  ASSERT_NE(info, nullptr);
  const std::string port = Str(info->pPortName);
  EXPECT_EQ(port, "ipp://127.0.0.1:9/printers/remote");
  // EXPECT_EQ does not stop the test, so if the port differs these two still tell whether either
  // word is in it.
  EXPECT_EQ(port.find("alice"), std::string::npos);
  EXPECT_EQ(port.find("secret"), std::string::npos);
}

TEST_F(CupsSpooler, UnknownAndEmptyNamesAre1801) {
  // "ready/x" must not be cut down to the existing "ready", and a network name with an empty queue
  // part must fail like a plain empty one.
  for (const std::string &name :
       {std::string("no-such-queue"), std::string(""), std::string("ready/x"),
        CupsScheduler::NetworkName("no-such-queue"), CupsScheduler::NetworkName("")}) {
    win::DWORD code = 0;
    win::HANDLE h = Open(name, &code);
    EXPECT_EQ(h, nullptr) << name;
    EXPECT_EQ(code, win::ERROR_INVALID_PRINTER_NAME) << name;
  }
}

TEST_F(CupsSpooler, PauseResumeAndPurgeReachTheScheduler) {
  const std::string queue = "e2e-control";
  ASSERT_TRUE(CupsScheduler::AddQueue(queue));
  // Without waiting jobs, the count of 0 after the purge would prove nothing.
  ASSERT_TRUE(CupsScheduler::HoldJobs(queue, 2));
  EXPECT_EQ(JobsOf(queue), 2u);

  EXPECT_EQ(Command(queue, win::PRINTER_CONTROL_PAUSE), 0u);
  EXPECT_EQ(StatusOf(queue), win::PRINTER_STATUS_PAUSED);
  // Paused by local name and resumed by network name, which shows that both reach the same queue.
  EXPECT_EQ(Command(CupsScheduler::NetworkName(queue), win::PRINTER_CONTROL_RESUME), 0u);
  EXPECT_EQ(StatusOf(queue), 0u);
  EXPECT_EQ(Command(queue, win::PRINTER_CONTROL_PURGE), 0u);
  EXPECT_EQ(JobsOf(queue), 0u);
  // Purging an empty queue succeeds too.
  EXPECT_EQ(Command(queue, win::PRINTER_CONTROL_PURGE), 0u);
  CupsScheduler::DeleteQueue(queue);
}

TEST_F(CupsSpooler, CommandsRefusedByPolicyAreAccessDenied) {
  for (win::DWORD command :
       {win::PRINTER_CONTROL_PAUSE, win::PRINTER_CONTROL_RESUME, win::PRINTER_CONTROL_PURGE})
    EXPECT_EQ(Command("locked", command), win::ERROR_ACCESS_DENIED) << command;
  // Status 0 shows that the refused pause did not take effect.
  EXPECT_EQ(StatusOf("locked"), 0u);
}

// The scheduler asks for credentials to read the queue: the open fails at once, asking nobody.
TEST_F(CupsSpooler, ReadingThatNeedsCredentialsIsAccessDenied) {
  for (const std::string &name : {std::string("private"), CupsScheduler::NetworkName("private")}) {
    const auto start = std::chrono::steady_clock::now();
    win::DWORD code = 0;
    win::HANDLE h = Open(name, &code);
    EXPECT_EQ(h, nullptr) << name;
    EXPECT_EQ(code, win::ERROR_ACCESS_DENIED) << name;
    // The bound makes an open that waits for a password fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << name;
  }
}

TEST_F(CupsSpooler, AddConnectionChecksThatThePrinterAnswers) {
  tavtest::Sandbox sandbox;  // a connection is recorded in the user's settings
  win::SetLastError(kSentinel);
  EXPECT_NE(win::AddPrinterConnectionA(const_cast<char *>(CupsScheduler::NetworkName("ready").c_str())), 0);
  // A successful call must leave the last error as it was, so the sentinel is still there.
  EXPECT_EQ(win::GetLastError(), kSentinel);
  win::SetLastError(0);
  EXPECT_EQ(win::AddPrinterConnectionA(const_cast<char *>(CupsScheduler::NetworkName("none").c_str())), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PRINTER_NAME);
}

}  // namespace
