// Printer status: GetPrinterStatus and IfPrinterPaused.
#include "printer/description.h"
#include "tavutils.h"

namespace {

// GetPrinterStatus results.
constexpr int kNotQueried = 0;
constexpr int kPaused = 1;
constexpr int kPendingDeletion = 4;
constexpr int kOther = 5;

}  // namespace

extern "C" int GetPrinterStatus(const char *printer) {
  tav::DescriptionBuffer buffer;
  if (tav::DescriptionRead(printer, buffer) != win::ERROR_SUCCESS) return kNotQueried;
  // Whole-word comparisons: paused or pending deletion together with any further bit is "other".
  const win::DWORD status = buffer.Info()->Status;
  if (status == win::PRINTER_STATUS_PAUSED) return kPaused;
  if (status == win::PRINTER_STATUS_PENDING_DELETION) return kPendingDeletion;
  return kOther;
}

extern "C" bool IfPrinterPaused(const char *printer) { return GetPrinterStatus(printer) == kPaused; }
