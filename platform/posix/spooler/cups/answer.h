// The CUPS backend's reading of a Get-Printer-Attributes answer, for tests that feed it answers no
// scheduler gives (the fuzz targets among them). Not part of the library's view of the platform: only
// the layer and its tests include this header.
#ifndef PLATFORM_POSIX_CUPS_ANSWER_H
#define PLATFORM_POSIX_CUPS_ANSWER_H

#include <string>

#include "spooler/backend.h"

namespace win::posix {

// Decodes `answer`, the IPP message as it arrives in an HTTP body, and makes of it the description of the
// queue it names, on the scheduler `server` (the SERVER of a \\SERVER\PRINTER name; empty for a local
// name), exactly as GetPrinterA does with a scheduler's answer. Returns 0 and the description, or the
// last-error code that GetPrinterA would set: 1722 for bytes that are no IPP message, the code of the
// answer's IPP status, ERROR_INVALID_DATA for an answer that describes no printer.
DWORD DescriptionFromCupsAnswer(const std::string &answer, const std::string &server,
                                PrinterDescription *out);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_CUPS_ANSWER_H
