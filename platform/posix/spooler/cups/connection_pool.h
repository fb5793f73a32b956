// The connections to schedulers kept for the next request, one per scheduler and process. A connection
// is taken out while a request uses it, so two threads never share one. Only the layer includes this
// header.
#ifndef PLATFORM_POSIX_SPOOLER_CUPS_CONNECTION_POOL_H
#define PLATFORM_POSIX_SPOOLER_CUPS_CONNECTION_POOL_H

#include "spooler/cups/library.h"
#include "spooler/cups/transport.h"

namespace win::posix::cups {

// A connection to the target's scheduler: the one kept for it (*reused true), else a new one, whose name
// lookup and connect share kConnectTimeoutSeconds. Null when the scheduler cannot be reached in time.
Connection TakeConnection(const Target &t, bool *reused);

// Keeps `http` for the next request to the target's scheduler; closes it when one is kept already.
void KeepConnection(const Target &t, Connection http);

}  // namespace win::posix::cups

#endif  // PLATFORM_POSIX_SPOOLER_CUPS_CONNECTION_POOL_H
