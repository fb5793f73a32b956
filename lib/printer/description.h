// The description read: the printer subsystem's one way to reach a printer.
#ifndef LIB_PRINTER_DESCRIPTION_H
#define LIB_PRINTER_DESCRIPTION_H

#include <cstddef>

#include "platform/win32.h"

namespace tav {

// Size of the buffer that receives a printer's level-2 description: 10000 bytes exactly.
constexpr win::DWORD kDescriptionSize = 10000;

// A description buffer, aligned for the PRINTER_INFO_2A record that the spooler writes at its start.
struct DescriptionBuffer {
  alignas(alignof(win::PRINTER_INFO_2A)) win::BYTE bytes[kDescriptionSize];

  win::PRINTER_INFO_2A *Info() { return reinterpret_cast<win::PRINTER_INFO_2A *>(bytes); }
};

// Resets the thread's last-error code, so that the verdict read right after a spooler call is that
// call's own and never a code left over from earlier work.
inline void ClearLastError() { win::SetLastError(win::ERROR_SUCCESS); }

// Reads the level-2 description of an open printer into `buffer`, judged by the last-error code read
// right after GetPrinterA. Returns 0, or that code.
win::DWORD ReadDescription(win::HANDLE printer, DescriptionBuffer &buffer);

// Opens `printer` with the spooler's default access (no PRINTER_DEFAULTS), reads its description into
// `buffer` and closes it again, on every path. Returns 0, or the last-error code of the failing step.
win::DWORD DescriptionRead(const char *printer, DescriptionBuffer &buffer);

}  // namespace tav

#endif  // LIB_PRINTER_DESCRIPTION_H
