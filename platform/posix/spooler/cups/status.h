// How the CUPS backend turns a scheduler's answers into the platform's words: the printer status word
// from printer-state and printer-state-reasons, and the last-error code from an IPP status code.
// Pure functions over IPP enums and keywords (never the human-readable state message, so the result does
// not depend on the scheduler's language). Only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_CUPS_STATUS_H
#define PLATFORM_POSIX_CUPS_STATUS_H

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/types.h"

namespace win::posix {

// printer-state values.
constexpr int kIppPrinterIdle = 3;
constexpr int kIppPrinterProcessing = 4;
constexpr int kIppPrinterStopped = 5;

// The status word of a printer in `printerState` with `reasons` (printer-state-reasons keywords).
// idle gives 0, processing PRINTER_STATUS_PRINTING, stopped PRINTER_STATUS_PAUSED; each reason adds the
// bits of its keyword, with any -warning or -error suffix removed first (a reason without a suffix is an
// error). A -report reason is informational and adds nothing. Unknown keywords add nothing, except that
// an unknown one ending in -error adds PRINTER_STATUS_ERROR. A printer-state that is none of the three
// gives std::nullopt: the answer is not a printer's.
std::optional<DWORD> CupsStatusWord(int printerState, const std::vector<std::string> &reasons);

// The last-error code of an IPP status code: 0 for the successful ones, 1801 for not-found and gone,
// 5 for forbidden, not-authenticated, not-authorized and credentials that were not given, 50 for an
// unsupported operation, 1722 for server errors; 87 for bad-request, 50 for the other client errors.
DWORD ErrorFromIppStatus(int ippStatus);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_CUPS_STATUS_H
