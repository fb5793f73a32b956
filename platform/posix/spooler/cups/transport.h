// How the CUPS backend reaches a scheduler: where a printer name points, the connections kept for the
// next request, and one request's exchange (post, answer, the last-error code of a failure).
// Only the layer includes this header.
#ifndef PLATFORM_POSIX_CUPS_TRANSPORT_H
#define PLATFORM_POSIX_CUPS_TRANSPORT_H

#include <cstddef>
#include <functional>
#include <string>

#include "spooler/cups/library.h"
#include "platform/posix/errors.h"

namespace win::posix::cups {

// A scheduler that cannot be reached within this time fails the call (never the minutes of a plain
// blocking connect).
constexpr int kConnectTimeoutSeconds = 5;
// A scheduler that accepted the connection must answer a request within this time.
constexpr int kAnswerTimeoutSeconds = 5;
// The IPP port of a \\SERVER name that names none.
constexpr int kIppDefaultPort = 631;

// Where a printer name points: a scheduler and a queue on it.
struct Target {
  std::string host;  // host name, address, or the path of a local domain socket
  int port = 0;
  std::string queue;
  std::string server;  // the SERVER of a \\SERVER\PRINTER name, empty for a local name
};

// Splits a printer name into its target and makes the printer-uri of its queue. A local name is a queue
// of the scheduler that libcups chooses by its own rules (CUPS_SERVER, client.conf, the local scheduler);
// \\SERVER\PRINTER is queue PRINTER on the scheduler at SERVER ("host", "host:port" or
// "[v6-address]:port"). Returns 0, RPC_S_SERVER_UNAVAILABLE when libcups cannot be loaded, or
// ERROR_INVALID_PRINTER_NAME for a name that can name no queue: an empty queue or server, a server port
// that is not a port number, a URI that does not fit.
DWORD Resolve(const std::string &name, Target *target, char (&uri)[kUriSize]);

// A request on the queue `uri`, with the attributes every printer operation carries.
ipp_t *PrinterRequest(ipp_op_t op, const char *uri);

// Sends the request that `make` builds to the target's scheduler and returns 0 and the answer, or a
// last-error code: 1722 when the scheduler cannot be reached or does not answer in time (or answers
// something that is not IPP), 5 when it asks for credentials, else the code of the answer's IPP status.
// A `plain` request is posted as it is; when the scheduler wants more (credentials of the local kind
// libcups knows how to give without asking anyone, an encrypted connection), or for any other
// request, libcups' own exchange carries it.
DWORD Exchange(const Target &t, const std::function<ipp_t *()> &make, const char *resource, bool plain,
               Ipp *answer);

// What one use of a connection came to: its code, and whether the connection is fit for the next
// request (kKeep), is to be closed (kClose), or failed under it (kBroken: a kept connection that the
// scheduler has closed in the meantime is then tried once more, afresh).
struct ConnectionUse {
  enum State { kKeep, kClose, kBroken };
  DWORD code;
  State connection;
};

// Calls `use` with a connection to the target's scheduler, for the exchanges libcups makes itself (the
// destination list). Returns the code of the use, or RPC_S_SERVER_UNAVAILABLE when no connection serves.
DWORD WithConnection(const Target &t, const std::function<ConnectionUse(http_t *http)> &use);

}  // namespace win::posix::cups

#endif  // PLATFORM_POSIX_CUPS_TRANSPORT_H
