// Where a printer name points (spooler/cups/transport.h): its scheduler and queue, and the printer-uri of
// the queue.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "spooler/cups/transport.h"

namespace win::posix::cups {
namespace {

// The widest port number a \\SERVER:PORT name may give, in digits.
constexpr std::size_t kPortDigits = 5;
constexpr int kLargestPort = 65535;

// Splits a printer name into its target. Returns 0 or ERROR_INVALID_PRINTER_NAME.
DWORD SplitPrinterName(const std::string &name, Target *out) {
  Target t;
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    const std::size_t slash = name.find('\\', 2);
    if (slash == std::string::npos) return ERROR_INVALID_PRINTER_NAME;
    t.server = name.substr(2, slash - 2);
    t.queue = name.substr(slash + 1);
    std::string host = t.server;
    std::string port;
    if (!host.empty() && host[0] == '[') {
      const std::size_t close = host.find(']');
      if (close == std::string::npos) return ERROR_INVALID_PRINTER_NAME;
      if (close + 1 < host.size()) {
        if (host[close + 1] != ':') return ERROR_INVALID_PRINTER_NAME;
        port = host.substr(close + 2);
      }
      host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.empty()) return ERROR_INVALID_PRINTER_NAME;
    t.host = host;
    t.port = kIppDefaultPort;
    if (!port.empty() || t.server.back() == ':') {
      if (port.empty() || port.size() > kPortDigits ||
          !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return ERROR_INVALID_PRINTER_NAME;
      t.port = std::stoi(port);
      if (t.port < 1 || t.port > kLargestPort) return ERROR_INVALID_PRINTER_NAME;
    }
  } else {
    t.queue = name;
    t.host = cupsServer();
    t.port = ippPort();
  }
  if (t.queue.empty()) return ERROR_INVALID_PRINTER_NAME;
  *out = std::move(t);
  return ERROR_SUCCESS;
}

// The queue name as one path segment: every byte but the unreserved ones percent-encoded, so slashes,
// question marks, percent signs, blanks and non-ASCII bytes stay inside the one name. (libcups' own
// resource encoding leaves '/', '?' and '#' as they are.)
std::string EncodeSegment(const std::string &name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The printer-uri of the target's queue. False when it does not fit an IPP URI, which no queue's
// does.
bool PrinterUri(const Target &t, char (&uri)[kUriSize]) {
  // A domain socket has no host name of its own; the scheduler answers for itself as localhost.
  const char *host = t.host[0] == '/' ? "localhost" : t.host.c_str();
  const std::string resource = "/printers/" + EncodeSegment(t.queue);
  return httpAssembleURI(HTTP_URI_CODING_HOSTNAME, uri, sizeof uri, "ipp", nullptr, host, t.port,
                         resource.c_str()) == HTTP_URI_STATUS_OK;
}

}  // namespace

DWORD Resolve(const std::string &name, Target *target, char (&uri)[kUriSize]) {
  if (!Load()) return RPC_S_SERVER_UNAVAILABLE;
  DWORD code = SplitPrinterName(name, target);
  if (code != ERROR_SUCCESS) return code;
  if (!PrinterUri(*target, uri)) return ERROR_INVALID_PRINTER_NAME;
  return ERROR_SUCCESS;
}

ipp_t *PrinterRequest(ipp_op_t op, const char *uri) {
  ipp_t *request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

}  // namespace win::posix::cups
