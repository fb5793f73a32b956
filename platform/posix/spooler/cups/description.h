// The printer description of a scheduler's Get-Printer-Attributes answer: a pure mapping, no I/O.
// Only the layer includes this header.
#ifndef PLATFORM_POSIX_CUPS_DESCRIPTION_H
#define PLATFORM_POSIX_CUPS_DESCRIPTION_H

#include <cstddef>
#include <optional>
#include <string>

#include "spooler/cups/library.h"
#include "spooler/backend.h"

namespace win::posix::cups {

// The attributes a description is made of, for the request's requested-attributes.
extern const char *const kDescriptionAttributes[];
extern const std::size_t kDescriptionAttributeCount;

// The first value of the attribute `name` as text, whatever its syntax; none when it is missing.
std::optional<std::string> Text(ipp_t *ipp, const char *name);

// Makes of `ipp`, an answer about one queue on the scheduler `server` (the SERVER of a \\SERVER\PRINTER
// name; empty for a local name), the queue's description. Returns 0 and the description, or
// ERROR_INVALID_DATA for an answer that describes no printer (no printer-state or printer-name, or a
// printer-state that is none of the three).
DWORD DescriptionOf(ipp_t *ipp, const std::string &server, PrinterDescription *out);

}  // namespace win::posix::cups

#endif  // PLATFORM_POSIX_CUPS_DESCRIPTION_H
