// The CUPS backend's mapping of scheduler answers: printer-state and printer-state-reasons to the status
// word, IPP status codes to last-error codes.
#include "spooler/cups/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

using win::posix::kIppPrinterIdle;
using win::posix::kIppPrinterProcessing;
using win::posix::kIppPrinterStopped;

struct StatusCase {
  int state;
  std::vector<std::string> reasons;
  win::DWORD status;
};

const StatusCase kStatusCases[] = {
    {kIppPrinterIdle, {}, 0},
    {kIppPrinterIdle, {"none"}, 0},
    {kIppPrinterProcessing, {"none"}, win::PRINTER_STATUS_PRINTING},
    // cupsdisable: stopped with reason paused is exactly the paused word.
    {kIppPrinterStopped, {"paused"}, win::PRINTER_STATUS_PAUSED},
    {kIppPrinterStopped, {}, win::PRINTER_STATUS_PAUSED},
    {kIppPrinterStopped,
     {"paused", "media-empty-error"},
     win::PRINTER_STATUS_PAUSED | win::PRINTER_STATUS_PAPER_OUT},
    {kIppPrinterIdle, {"media-empty"}, win::PRINTER_STATUS_PAPER_OUT},
    {kIppPrinterIdle, {"media-needed-warning"}, win::PRINTER_STATUS_PAPER_OUT},
    {kIppPrinterProcessing,
     {"media-jam-error"},
     win::PRINTER_STATUS_PRINTING | win::PRINTER_STATUS_PAPER_JAM},
    {kIppPrinterIdle, {"input-tray-missing-error"}, win::PRINTER_STATUS_PAPER_PROBLEM},
    // A report is informational: it sets no bit, and a paused queue that has one is still paused.
    {kIppPrinterIdle, {"offline-report"}, 0},
    {kIppPrinterIdle, {"toner-low-report"}, 0},
    {kIppPrinterIdle, {"marker-supply-low-report"}, 0},
    {kIppPrinterStopped, {"paused", "offline-report"}, win::PRINTER_STATUS_PAUSED},
    {kIppPrinterStopped, {"paused", "marker-supply-low-report"}, win::PRINTER_STATUS_PAUSED},
    {kIppPrinterIdle, {"offline"}, win::PRINTER_STATUS_OFFLINE},
    {kIppPrinterIdle, {"timed-out-error"}, win::PRINTER_STATUS_OFFLINE},
    {kIppPrinterIdle, {"toner-low"}, win::PRINTER_STATUS_TONER_LOW},
    {kIppPrinterIdle, {"marker-supply-low-warning"}, win::PRINTER_STATUS_TONER_LOW},
    {kIppPrinterIdle, {"toner-empty-error"}, win::PRINTER_STATUS_NO_TONER},
    {kIppPrinterIdle, {"marker-supply-empty-error"}, win::PRINTER_STATUS_NO_TONER},
    {kIppPrinterIdle, {"door-open-error"}, win::PRINTER_STATUS_DOOR_OPEN},
    {kIppPrinterIdle, {"cover-open"}, win::PRINTER_STATUS_DOOR_OPEN},
    {kIppPrinterIdle, {"interlock-open-error"}, win::PRINTER_STATUS_DOOR_OPEN},
    {kIppPrinterIdle, {"output-area-full-error"}, win::PRINTER_STATUS_OUTPUT_BIN_FULL},
    {kIppPrinterIdle, {"shutdown"}, win::PRINTER_STATUS_NOT_AVAILABLE},
    {kIppPrinterProcessing,
     {"connecting-to-device"},
     win::PRINTER_STATUS_PRINTING | win::PRINTER_STATUS_WAITING},
    {kIppPrinterProcessing, {"moving-to-paused"}, win::PRINTER_STATUS_PRINTING | win::PRINTER_STATUS_BUSY},
    {kIppPrinterIdle, {"spool-area-full-warning"}, win::PRINTER_STATUS_OUT_OF_MEMORY},
    {kIppPrinterIdle, {"other"}, win::PRINTER_STATUS_ERROR},
    {kIppPrinterIdle, {"other-warning"}, win::PRINTER_STATUS_ERROR},
    // Several reasons add their bits together.
    {kIppPrinterIdle,
     {"toner-low-warning", "door-open-error", "media-jam"},
     win::PRINTER_STATUS_TONER_LOW | win::PRINTER_STATUS_DOOR_OPEN | win::PRINTER_STATUS_PAPER_JAM},
    // Unknown keywords add nothing, unless they are errors; only a final suffix is a severity.
    {kIppPrinterIdle, {"media-low"}, 0},
    {kIppPrinterIdle, {"cups-missing-filter-warning"}, 0},
    {kIppPrinterIdle, {"cups-waiting-for-job-completed"}, 0},
    {kIppPrinterIdle, {"media-path-input-feed-error"}, win::PRINTER_STATUS_ERROR},
    {kIppPrinterIdle, {"media-jam-error-report"}, 0},
    {kIppPrinterIdle, {"toner-lowish"}, 0},
    {kIppPrinterIdle, {"-error"}, 0},
    {kIppPrinterIdle, {""}, 0},
};

TEST(CupsStatusWord, TableOfStatesAndReasons) {
  for (std::size_t i = 0; i < std::size(kStatusCases); ++i) {
    const StatusCase &c = kStatusCases[i];
    auto status = win::posix::CupsStatusWord(c.state, c.reasons);
    ASSERT_TRUE(status.has_value()) << "row " << i;
    EXPECT_EQ(*status, c.status) << "row " << i << std::hex << " got 0x" << *status << " want 0x" << c.status;
  }
}

TEST(CupsStatusWord, AStateThatIsNoPrintersIsRefused) {
  for (int state : {0, 1, 2, 6, -3, 0x7fffffff})
    EXPECT_FALSE(win::posix::CupsStatusWord(state, {"none"}).has_value()) << state;
}

TEST(ErrorFromIppStatus, TableOfStatusCodes) {
  const struct {
    int ipp;
    win::DWORD code;
  } cases[] = {
      {0x0000, win::ERROR_SUCCESS},               // successful-ok
      {0x0001, win::ERROR_SUCCESS},               // successful-ok-ignored-or-substituted-attributes
      {0x0007, win::ERROR_SUCCESS},               // an unknown success is a success
      {0x0400, win::ERROR_INVALID_PARAMETER},     // bad-request
      {0x0401, win::ERROR_ACCESS_DENIED},         // forbidden
      {0x0402, win::ERROR_ACCESS_DENIED},         // not-authenticated
      {0x0403, win::ERROR_ACCESS_DENIED},         // not-authorized
      {0x0404, win::ERROR_NOT_SUPPORTED},         // not-possible
      {0x0406, win::ERROR_INVALID_PRINTER_NAME},  // not-found
      {0x0407, win::ERROR_INVALID_PRINTER_NAME},  // gone
      {0x04FF, win::ERROR_NOT_SUPPORTED},         // an unknown client error
      {0x0500, win::RPC_S_SERVER_UNAVAILABLE},    // internal-error
      {0x0501, win::ERROR_NOT_SUPPORTED},         // operation-not-supported
      {0x0502, win::RPC_S_SERVER_UNAVAILABLE},    // service-unavailable
      {0x1000, win::ERROR_ACCESS_DENIED},         // credentials asked for and not given
      {0x0200, win::RPC_S_SERVER_UNAVAILABLE},    // no IPP class the client can act on
      {-1, win::RPC_S_SERVER_UNAVAILABLE},
  };
  for (const auto &c : cases) EXPECT_EQ(win::posix::ErrorFromIppStatus(c.ipp), c.code) << std::hex << c.ipp;
}

}  // namespace
