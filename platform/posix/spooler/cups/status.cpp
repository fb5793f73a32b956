// The status word and last-error code of a CUPS scheduler's answers: one table each, no I/O.
#include "spooler/cups/status.h"

#include <string_view>

#include "platform/posix/errors.h"
#include "platform/posix/spooler.h"

namespace win::posix {
namespace {

struct ReasonBits {
  const char *keyword;  // printer-state-reasons keyword without its severity suffix
  DWORD bits;
};

// printer-state-reasons keyword to status bits. Keywords not listed add nothing: they carry no
// condition the status word has a bit for (media-low, the cups-* notes, ...).
constexpr ReasonBits kReasonBits[] = {
    {"paused", PRINTER_STATUS_PAUSED},
    {"media-jam", PRINTER_STATUS_PAPER_JAM},
    {"media-empty", PRINTER_STATUS_PAPER_OUT},
    {"media-needed", PRINTER_STATUS_PAPER_OUT},
    {"input-tray-missing", PRINTER_STATUS_PAPER_PROBLEM},
    {"toner-low", PRINTER_STATUS_TONER_LOW},
    {"marker-supply-low", PRINTER_STATUS_TONER_LOW},
    {"toner-empty", PRINTER_STATUS_NO_TONER},
    {"marker-supply-empty", PRINTER_STATUS_NO_TONER},
    {"door-open", PRINTER_STATUS_DOOR_OPEN},
    {"cover-open", PRINTER_STATUS_DOOR_OPEN},
    {"interlock-open", PRINTER_STATUS_DOOR_OPEN},
    {"output-area-full", PRINTER_STATUS_OUTPUT_BIN_FULL},
    {"offline", PRINTER_STATUS_OFFLINE},
    {"timed-out", PRINTER_STATUS_OFFLINE},
    {"shutdown", PRINTER_STATUS_NOT_AVAILABLE},
    {"connecting-to-device", PRINTER_STATUS_WAITING},
    {"moving-to-paused", PRINTER_STATUS_BUSY},
    {"stopping", PRINTER_STATUS_BUSY},
    {"spool-area-full", PRINTER_STATUS_OUT_OF_MEMORY},
    {"other", PRINTER_STATUS_ERROR},
};

constexpr std::string_view kReport = "-report";
constexpr std::string_view kSuffixes[] = {kReport, "-warning", "-error"};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

DWORD ReasonToBits(std::string_view reason) {
  bool error = false;
  // Only a final suffix is a severity: "media-path-input-feed-error" names a condition of its own.
  for (std::string_view suffix : kSuffixes) {
    if (EndsWith(reason, suffix)) {
      // A report is informational: the printer tells of it, but it is no condition of the queue.
      if (suffix == kReport) return 0;
      error = suffix == "-error";
      reason.remove_suffix(suffix.size());
      break;
    }
  }
  for (const ReasonBits &entry : kReasonBits)
    if (reason == entry.keyword) return entry.bits;
  return error ? PRINTER_STATUS_ERROR : 0;
}

struct IppError {
  int first;  // IPP status codes first..last
  int last;
  DWORD code;
};

// IPP status code ranges to last-error codes, first match wins.
constexpr IppError kIppErrors[] = {
    {0x0000, 0x00FF, ERROR_SUCCESS},               // successful-ok and its variants
    {0x0400, 0x0400, ERROR_INVALID_PARAMETER},     // client-error-bad-request
    {0x0401, 0x0403, ERROR_ACCESS_DENIED},         // forbidden, not-authenticated, not-authorized
    {0x0406, 0x0407, ERROR_INVALID_PRINTER_NAME},  // not-found, gone
    {0x0400, 0x04FF, ERROR_NOT_SUPPORTED},         // the other client errors: a refusal of the request
    {0x0501, 0x0501, ERROR_NOT_SUPPORTED},         // server-error-operation-not-supported
    {0x0500, 0x05FF, RPC_S_SERVER_UNAVAILABLE},    // the scheduler failed or is unavailable
    {0x1000, 0x1000, ERROR_ACCESS_DENIED},         // credentials asked for and not given
};

}  // namespace

std::optional<DWORD> CupsStatusWord(int printerState, const std::vector<std::string> &reasons) {
  DWORD status = 0;
  switch (printerState) {
    case kIppPrinterIdle:
      break;
    case kIppPrinterProcessing:
      status = PRINTER_STATUS_PRINTING;
      break;
    case kIppPrinterStopped:
      status = PRINTER_STATUS_PAUSED;
      break;
    default:
      return std::nullopt;
  }
  for (const std::string &reason : reasons) status |= ReasonToBits(reason);
  return status;
}

DWORD ErrorFromIppStatus(int ippStatus) {
  for (const IppError &entry : kIppErrors)
    if (ippStatus >= entry.first && ippStatus <= entry.last) return entry.code;
  // Anything else (an unknown class, a CUPS-private error) is a scheduler that could not serve the call.
  return RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace win::posix
