// The default spooler backend: printers are queues of a CUPS scheduler, reached over IPP with libcups.
// libcups is loaded when the first printer is asked for, not when a program starts: with its own
// libraries (TLS, Kerberos, DNS-SD) it costs a program about 3 ms of every start, which a program that
// never prints should not pay.
//
// A local name is a queue of the scheduler that libcups chooses by its own rules (CUPS_SERVER,
// client.conf, the local scheduler); \\SERVER\PRINTER is queue PRINTER on the scheduler at SERVER
// ("host", "host:port" or "[v6-address]:port"). Every open and every read asks the scheduler afresh;
// only the connection to a scheduler is kept for the next request in the process.
#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "layer.h"
#include "platform/posix/cups_answer.h"
#include "platform/posix/cups_status.h"
#include "platform/posix/errors.h"
#include "platform/posix/profile.h"
#include "platform/posix/spooler_backend.h"

namespace win::posix {
namespace {

// ---- libcups, loaded on first use ----

// The libcups functions the backend calls, each reached as cups::NAME once Load() has succeeded.
#define TAV_CUPS_FUNCTIONS(X) \
  X(cupsDoRequest)            \
  X(cupsEncryption)           \
  X(cupsFreeDests)            \
  X(cupsGetDest)              \
  X(cupsGetDests2)            \
  X(cupsLastError)            \
  X(cupsServer)               \
  X(cupsSetDests2)            \
  X(cupsSetPasswordCB2)       \
  X(cupsUser)                 \
  X(httpAssembleURI)          \
  X(httpClearFields)          \
  X(httpClose)                \
  X(httpConnect2)             \
  X(httpError)                \
  X(httpFlush)                \
  X(httpFlushWrite)           \
  X(httpGetFd)                \
  X(httpPost)                 \
  X(httpRead2)                \
  X(httpSeparateURI)          \
  X(httpSetField)             \
  X(httpSetLength)            \
  X(httpSetTimeout)           \
  X(httpUpdate)               \
  X(ippAddString)             \
  X(ippAddStrings)            \
  X(ippDelete)                \
  X(ippFindAttribute)         \
  X(ippGetBoolean)            \
  X(ippGetCount)              \
  X(ippGetInteger)            \
  X(ippGetResolution)         \
  X(ippGetStatusCode)         \
  X(ippGetString)             \
  X(ippLength)                \
  X(ippNew)                   \
  X(ippNewRequest)            \
  X(ippPort)                  \
  X(ippReadIO)                \
  X(ippWrite)

namespace cups {

#define TAV_CUPS_POINTER(name) decltype(&::name) name = nullptr;
TAV_CUPS_FUNCTIONS(TAV_CUPS_POINTER)
#undef TAV_CUPS_POINTER

// The library's file name with its interface version: libcups 2 of any release.
constexpr const char *kLibrary = "libcups.so.2";

// Loads libcups and finds every function, once per process. False when it is not installed or lacks a
// function: then no scheduler can be reached. The library stays loaded for the life of the process.
bool Load() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    bool all = true;
#define TAV_CUPS_FIND(name)                                       \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  all = all && name != nullptr;
    TAV_CUPS_FUNCTIONS(TAV_CUPS_FIND)
#undef TAV_CUPS_FIND
    loaded = all;
  });
  return loaded;
}

}  // namespace cups

// A scheduler that cannot be reached within this time fails the call (never the minutes of a plain
// blocking connect).
constexpr int kConnectTimeoutSeconds = 5;
// A scheduler that accepted the connection must answer a request within this time.
constexpr int kAnswerTimeoutSeconds = 5;
// The IPP port of a \\SERVER name that names none.
constexpr int kIppDefaultPort = 631;
constexpr std::size_t kUriSize = HTTP_MAX_URI;

// Where a printer name points: a scheduler and a queue on it.
struct Target {
  std::string host;  // host name, address, or the path of a local domain socket
  int port = 0;
  std::string queue;
  std::string server;  // the SERVER of a \\SERVER\PRINTER name, empty for a local name
};

// Splits a printer name into its target. Returns 0 or ERROR_INVALID_PRINTER_NAME for a name that can
// name no queue: an empty queue or server, a server port that is not a port number.
DWORD ParseName(const std::string &name, Target *out) {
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
      if (port.empty() || port.size() > 5 ||
          !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return ERROR_INVALID_PRINTER_NAME;
      t.port = std::stoi(port);
      if (t.port < 1 || t.port > 65535) return ERROR_INVALID_PRINTER_NAME;
    }
  } else {
    t.queue = name;
    t.host = cups::cupsServer();
    t.port = cups::ippPort();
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
  return cups::httpAssembleURI(HTTP_URI_CODING_HOSTNAME, uri, sizeof uri, "ipp", nullptr, host, t.port,
                               resource.c_str()) == HTTP_URI_STATUS_OK;
}

// Never asks anyone for a password: a scheduler that wants credentials fails the call at once.
const char *NoPassword(const char *, http_t *, const char *, const char *, void *) {
  return nullptr;
}

// Gives up as soon as an answer is overdue.
int GiveUp(http_t *, void *) {
  return 0;
}

struct HttpClose {
  void operator()(http_t *http) const { cups::httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t *ipp) const { cups::ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Connections kept for the next request to the same scheduler, one per scheduler. A connection is
// taken out while a request uses it, so two threads never share one.
class ConnectionPool {
 public:
  Connection Take(const Target &t, bool *reused) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = idle_.find(Key(t));
      if (it != idle_.end()) {
        Connection http = std::move(it->second);
        idle_.erase(it);
        *reused = true;
        return http;
      }
    }
    *reused = false;
    return Connect(t);
  }

  void Give(const Target &t, Connection http) {
    std::lock_guard<std::mutex> guard(lock_);
    idle_.emplace(Key(t), std::move(http));  // kept only when the slot is free, else closed
  }

 private:
  // A connection belongs to the process that opened it: a forked child that used its parent's would
  // share the parent's socket (and its encryption state), so it opens its own.
  static std::string Key(const Target &t) {
    return t.host + '\n' + std::to_string(t.port) + '\n' + std::to_string(getpid());
  }

  static Connection Connect(const Target &t) {
    http_t *http = cups::httpConnect2(t.host.c_str(), t.port, nullptr, AF_UNSPEC, cups::cupsEncryption(), 1,
                                      kConnectTimeoutSeconds * 1000, nullptr);
    if (http) cups::httpSetTimeout(http, kAnswerTimeoutSeconds, GiveUp, nullptr);
    return Connection(http);
  }

  std::mutex lock_;
  std::map<std::string, Connection> idle_;
};

ConnectionPool &Pool() {
  static ConnectionPool *pool = new ConnectionPool;  // never destroyed: handles may outlive static teardown
  return *pool;
}

// Holds back a TCP socket's partial segments while it lives (does nothing on other sockets).
class Cork {
 public:
  explicit Cork(int fd) : fd_(fd) { Set(1); }
  ~Cork() { Release(); }
  void Release() {
    if (fd_ >= 0) Set(0);
    fd_ = -1;
  }

 private:
  void Set(int on) {
#ifdef TCP_CORK
    (void)setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
#else
    (void)on;
#endif
  }
  int fd_;
};

// An IPP answer larger than this is not one about a printer; it fails the call.
constexpr std::size_t kMaxAnswerSize = 1 << 20;

// Hands an answer held in memory to ippReadIO; the end of the data reads as the end of the answer.
struct MemoryReader {
  const std::string *data;
  std::size_t offset;

  static ssize_t Read(void *context, ipp_uchar_t *buffer, std::size_t bytes) {
    auto *self = static_cast<MemoryReader *>(context);
    const std::size_t n = std::min(bytes, self->data->size() - self->offset);
    std::memcpy(buffer, self->data->data() + self->offset, n);
    self->offset += n;
    return static_cast<ssize_t>(n);
  }
};

// Posts `request` on `http` and reads the answer, without the Expect: 100-continue handshake of
// cupsDoRequest, which costs a round trip of its own on every request. Returns the answer, or null
// with the HTTP status (HTTP_STATUS_ERROR when the connection failed or the answer is not IPP).
ipp_t *Post(http_t *http, ipp_t *request, const char *resource, http_status_t *status) {
  *status = HTTP_STATUS_ERROR;
  cups::httpClearFields(http);
  cups::httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  cups::httpSetLength(http, cups::ippLength(request));
  // Header and body leave in one segment, so the scheduler wakes once for the request, not twice.
  Cork cork(cups::httpGetFd(http));
  if (cups::httpPost(http, resource) != 0) return nullptr;
  ipp_state_t state;
  while ((state = cups::ippWrite(http, request)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return nullptr;
  if (cups::httpFlushWrite(http) < 0) return nullptr;
  cork.Release();
  // Every read waits at most kAnswerTimeoutSeconds; the whole answer must come within that time too,
  // so a scheduler that drips out bytes cannot hold the call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerTimeoutSeconds);
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  http_status_t answer;
  while ((answer = cups::httpUpdate(http)) == HTTP_STATUS_CONTINUE)
    if (late()) return nullptr;
  *status = answer;
  if (answer != HTTP_STATUS_OK) {
    cups::httpFlush(http);
    return nullptr;
  }
  // The body is taken in whole reads and decoded from memory: decoding straight from the connection
  // costs a system call or two for every few bytes.
  std::string body;
  char chunk[4096];
  ssize_t got;
  while ((got = cups::httpRead2(http, chunk, sizeof chunk)) > 0) {
    body.append(chunk, static_cast<std::size_t>(got));
    if (body.size() > kMaxAnswerSize || late()) break;
  }
  if (got != 0) {
    *status = HTTP_STATUS_ERROR;
    return nullptr;
  }
  MemoryReader reader{&body, 0};
  Ipp response(cups::ippNew());
  if (cups::ippReadIO(&reader, MemoryReader::Read, 1, nullptr, response.get()) != IPP_STATE_DATA) {
    *status = HTTP_STATUS_ERROR;
    return nullptr;
  }
  return response.release();
}

// Sends the request that `make` builds to the target's scheduler and returns 0 and the answer, or a
// last-error code: 1722 when the scheduler cannot be reached or does not answer in time (or answers
// something that is not IPP), 5 when it asks for credentials, else the code of the answer's IPP status.
// A `plain` request is posted as it is; when the scheduler wants more (credentials of the local kind
// libcups knows how to give without asking anyone, an encrypted connection), or for any other
// request, libcups' own exchange carries it.
DWORD Exchange(const Target &t, const std::function<ipp_t *()> &make, const char *resource, bool plain,
               Ipp *answer) {
  cups::cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = Pool().Take(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    Ipp response;
    http_status_t status = HTTP_STATUS_OK;
    if (plain) {
      Ipp request(make());
      response.reset(Post(http.get(), request.get(), resource, &status));
    }
    if (!response && status != HTTP_STATUS_ERROR) {
      response.reset(cups::cupsDoRequest(http.get(), make(), resource));  // consumes the request
      if (!response && cups::cupsLastError() == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
        return ERROR_ACCESS_DENIED;
    }
    if (!response) {
      // A kept connection that the scheduler has closed in the meantime is tried once more, afresh;
      // one that timed out is not: the scheduler had its time.
      if (reused && cups::httpError(http.get()) != ETIMEDOUT) continue;
      return RPC_S_SERVER_UNAVAILABLE;
    }
    const DWORD code = ErrorFromIppStatus(cups::ippGetStatusCode(response.get()));
    Pool().Give(t, std::move(http));
    if (code != ERROR_SUCCESS) return code;
    *answer = std::move(response);
    return ERROR_SUCCESS;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

// A request on the target's queue, with the attributes every printer operation carries.
ipp_t *PrinterRequest(ipp_op_t op, const char *uri) {
  ipp_t *request = cups::ippNewRequest(op);
  cups::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cups::cupsUser());
  return request;
}

// The attributes a description is made of.
const char *const kDescriptionAttributes[] = {
    "printer-name",
    "printer-state",
    "printer-state-reasons",
    "queued-job-count",
    "printer-info",
    "printer-location",
    "printer-make-and-model",
    "device-uri",
    "printer-is-shared",
    "copies-default",
    "orientation-requested-default",
    "media-default",
    "sides-default",
    "print-color-mode-default",
    "printer-resolution-default",
};

std::optional<std::string> Text(ipp_t *ipp, const char *name) {
  ipp_attribute_t *attr = cups::ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  if (!attr) return std::nullopt;
  const char *value = cups::ippGetString(attr, 0, nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<int> Number(ipp_t *ipp, const char *name, ipp_tag_t tag) {
  ipp_attribute_t *attr = cups::ippFindAttribute(ipp, name, tag);
  if (!attr || cups::ippGetCount(attr) < 1) return std::nullopt;
  return cups::ippGetInteger(attr, 0);
}

// The device URI without any user name or password; a URI that does not parse is left out rather than
// shown, as it might hold credentials in a form not recognised.
std::string PortWithoutCredentials(const std::string &deviceUri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (cups::httpSeparateURI(HTTP_URI_CODING_NONE, deviceUri.c_str(), scheme, sizeof scheme, user, sizeof user,
                            host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return std::string();
  char uri[kUriSize];
  if (cups::httpAssembleURI(HTTP_URI_CODING_NONE, uri, sizeof uri, scheme, nullptr, host[0] ? host : nullptr,
                            port, resource) != HTTP_URI_STATUS_OK)
    return std::string();
  return uri;
}

struct MediaForm {
  const char *keyword;
  short paper;
  const char *form;
};

constexpr MediaForm kMediaForms[] = {
    {"na_letter_8.5x11in", DMPAPER_LETTER, "Letter"}, {"na_legal_8.5x14in", DMPAPER_LEGAL, "Legal"},
    {"iso_a3_297x420mm", DMPAPER_A3, "A3"},           {"iso_a4_210x297mm", DMPAPER_A4, "A4"},
    {"iso_a5_148x210mm", DMPAPER_A5, "A5"},
};

template <std::size_t N>
void CopyName(BYTE (&field)[N], const std::string &value) {
  const std::size_t n = std::min(value.size(), N - 1);  // the platform cuts device and form names
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

// The device mode from the queue's job defaults, each field flagged in dmFields only when the
// scheduler reports its default.
DEVMODEA DeviceMode(ipp_t *ipp, const std::string &queue) {
  DEVMODEA mode{};
  CopyName(mode.dmDeviceName, queue);
  mode.dmSpecVersion = DM_SPECVERSION;
  if (auto copies = Number(ipp, "copies-default", IPP_TAG_INTEGER)) {
    mode.u.printer.dmCopies = static_cast<short>(std::clamp(*copies, 1, 32767));
    mode.dmFields |= DM_COPIES;
  }
  if (auto orientation = Number(ipp, "orientation-requested-default", IPP_TAG_ENUM)) {
    // 3 portrait, 4 landscape, 5 reverse-landscape, 6 reverse-portrait
    if (*orientation >= 3 && *orientation <= 6) {
      mode.u.printer.dmOrientation =
          (*orientation == 4 || *orientation == 5) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      mode.dmFields |= DM_ORIENTATION;
    }
  }
  if (auto media = Text(ipp, "media-default")) {
    for (const MediaForm &m : kMediaForms) {
      if (*media == m.keyword) {
        mode.u.printer.dmPaperSize = m.paper;
        CopyName(mode.dmFormName, m.form);
        mode.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
      }
    }
  }
  if (auto sides = Text(ipp, "sides-default")) {
    const short duplex = *sides == "one-sided"              ? DMDUP_SIMPLEX
                         : *sides == "two-sided-long-edge"  ? DMDUP_VERTICAL
                         : *sides == "two-sided-short-edge" ? DMDUP_HORIZONTAL
                                                            : 0;
    if (duplex) {
      mode.dmDuplex = duplex;
      mode.dmFields |= DM_DUPLEX;
    }
  }
  if (auto color = Text(ipp, "print-color-mode-default")) {
    const short value = *color == "monochrome" ? DMCOLOR_MONOCHROME : *color == "color" ? DMCOLOR_COLOR : 0;
    if (value) {
      mode.dmColor = value;
      mode.dmFields |= DM_COLOR;
    }
  }
  if (ipp_attribute_t *res = cups::ippFindAttribute(ipp, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    int y = 0;
    // The units come from the wire as any byte: they are held as a number, never as an ipp_res_t,
    // which cannot hold a value outside its enumeration.
    std::underlying_type_t<ipp_res_t> units = IPP_RES_PER_INCH;
    const int x = cups::ippGetResolution(res, 0, &y, reinterpret_cast<ipp_res_t *>(&units));
    if (units == IPP_RES_PER_INCH && x > 0 && x <= 32767 && y > 0 && y <= 32767) {
      mode.u.printer.dmPrintQuality = static_cast<short>(x);
      mode.dmYResolution = static_cast<short>(y);
      mode.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    }
  }
  return mode;
}

class CupsPrinter final : public BackendPrinter {
 public:
  CupsPrinter(Target target, const char *uri) : target_(std::move(target)), uri_(uri) {}

  DWORD Describe(PrinterDescription *out) override {
    // Get-Printer-Attributes for the attributes the description is made of.
    auto make = [this] {
      ipp_t *request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri_.c_str());
      cups::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          static_cast<int>(std::size(kDescriptionAttributes)), nullptr,
                          kDescriptionAttributes);
      return request;
    };
    Ipp answer;
    DWORD code = Exchange(target_, make, "/", true, &answer);
    if (code != ERROR_SUCCESS) return code;
    return Fill(answer.get(), out);
  }

  DWORD Control(DWORD command) override {
    ipp_op_t op;
    switch (command) {
      case PRINTER_CONTROL_PAUSE:
        op = IPP_OP_PAUSE_PRINTER;
        break;
      case PRINTER_CONTROL_RESUME:
        op = IPP_OP_RESUME_PRINTER;
        break;
      case PRINTER_CONTROL_PURGE:
        op = IPP_OP_PURGE_JOBS;
        break;
      default:
        return ERROR_INVALID_PARAMETER;
    }
    // Pause-Printer, Resume-Printer or Purge-Jobs on the queue, at the scheduler's administrative resource.
    Ipp answer;
    return Exchange(
        target_, [&] { return PrinterRequest(op, uri_.c_str()); }, "/admin/", false, &answer);
  }

  DWORD Fill(ipp_t *ipp, PrinterDescription *out) const {
    const std::optional<int> state = Number(ipp, "printer-state", IPP_TAG_ENUM);
    const std::optional<std::string> name = Text(ipp, "printer-name");
    if (!state || !name) return ERROR_INVALID_DATA;
    std::vector<std::string> reasons;
    if (ipp_attribute_t *attr = cups::ippFindAttribute(ipp, "printer-state-reasons", IPP_TAG_KEYWORD)) {
      for (int i = 0; i < cups::ippGetCount(attr); ++i)
        if (const char *reason = cups::ippGetString(attr, i, nullptr)) reasons.emplace_back(reason);
    }
    const std::optional<DWORD> status = CupsStatusWord(*state, reasons);
    if (!status) return ERROR_INVALID_DATA;

    PrinterDescription d;
    const bool network = !target_.server.empty();
    d.serverName = network ? std::optional<std::string>("\\\\" + target_.server) : std::nullopt;
    d.printerName = network ? "\\\\" + target_.server + "\\" + *name : *name;
    ipp_attribute_t *shared = cups::ippFindAttribute(ipp, "printer-is-shared", IPP_TAG_BOOLEAN);
    const bool isShared = shared && cups::ippGetBoolean(shared, 0);
    d.shareName = isShared ? *name : std::string();
    d.portName = PortWithoutCredentials(Text(ipp, "device-uri").value_or(std::string()));
    d.driverName = Text(ipp, "printer-make-and-model").value_or(std::string());
    d.comment = Text(ipp, "printer-info").value_or(std::string());
    d.location = Text(ipp, "printer-location").value_or(std::string());
    d.sepFile = std::string();
    d.printProcessor = std::string();
    d.datatype = std::string("RAW");
    d.parameters = std::string();
    d.devMode = DeviceMode(ipp, *name);
    d.attributes = PRINTER_ATTRIBUTE_QUEUED |
                   (network ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL) |
                   (isShared ? PRINTER_ATTRIBUTE_SHARED : 0);
    d.priority = 1;
    d.defaultPriority = 1;
    d.status = *status;
    d.cJobs = static_cast<DWORD>(std::max(0, Number(ipp, "queued-job-count", IPP_TAG_INTEGER).value_or(0)));
    *out = std::move(d);
    return ERROR_SUCCESS;
  }

 private:
  Target target_;
  std::string uri_;
};

// Asks the target's scheduler whether its queue exists: one Get-Printer-Attributes on the queue itself,
// never a destination lookup, which browses the network on a miss and may answer with another printer.
DWORD CheckQueue(const Target &t, const char *uri) {
  auto make = [uri] {
    ipp_t *request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri);
    cups::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                       "printer-name");
    return request;
  };
  Ipp answer;
  DWORD code = Exchange(t, make, "/", true, &answer);
  if (code != ERROR_SUCCESS) return code;
  // The scheduler answers for the queue asked about, or not at all.
  if (!Text(answer.get(), "printer-name")) return ERROR_INVALID_DATA;
  return ERROR_SUCCESS;
}

// True when the target's scheduler is the one libcups picks for a local name, so that its queues are
// the destinations of the user's lpoptions file. Names are compared as given, without resolving them.
bool IsDefaultScheduler(const Target &t) {
  const std::string host = cups::cupsServer();
  if (t.port != cups::ippPort() || host.size() != t.host.size()) return false;
  return std::equal(host.begin(), host.end(), t.host.begin(),
                    [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Makes queue `queue` of the target's scheduler the user's default destination as lpoptions -d does:
// the destinations libcups lists (the scheduler's queues with the user's saved options and instances)
// are written back with that one as the default, so every saved option and instance is kept. The file
// is the user's lpoptions file, wherever libcups keeps it (~/.cups/lpoptions).
DWORD MakeDefaultDestination(const Target &t, const std::string &queue) {
  cups::cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = Pool().Take(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    cups_dest_t *dests = nullptr;
    const int count = cups::cupsGetDests2(http.get(), &dests);
    const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t *)>> owned(
        dests, [count](cups_dest_t *d) { cups::cupsFreeDests(count, d); });
    if (count == 0 && cups::cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
      // A kept connection that the scheduler has closed in the meantime is tried once more, afresh.
      if (reused) continue;
      return ErrorFromIppStatus(cups::cupsLastError());
    }
    cups_dest_t *chosen = cups::cupsGetDest(queue.c_str(), nullptr, count, dests);
    if (!chosen) {
      Pool().Give(t, std::move(http));
      return ERROR_INVALID_PRINTER_NAME;
    }
    for (int i = 0; i < count; ++i) dests[i].is_default = 0;
    chosen->is_default = 1;
    errno = 0;
    const int written = cups::cupsSetDests2(http.get(), count, dests);
    const int error = errno;
    if (written != 0) {
      if (cups::cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return ErrorFromIppStatus(cups::cupsLastError());
      return error != 0 ? ErrorFromErrno(error) : ERROR_WRITE_FAULT;
    }
    Pool().Give(t, std::move(http));
    return ERROR_SUCCESS;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

// The user's settings file, where a connection is listed among the user's printers.
constexpr const char *kUserSettingsFile = "win.ini";
constexpr const char *kDevicesSection = "Devices";
constexpr const char *kConnectionDriver = "winspool,";
constexpr DWORD kSettingSize = 256;

// Records a per-user connection to a network printer as the platform lists one among the user's
// printers: the entry `name` of section "Devices" of the user's settings, "winspool," and a network
// port of its own (Ne00:, Ne01:, ...). A printer already listed keeps its entry. A name that the file
// cannot hold as a key (one with '=' or a line break, or beginning with '[' or ';') is not recorded.
DWORD RecordConnection(const std::string &name) {
  if (name.find_first_of("=\r\n") != std::string::npos || name[0] == '[' || name[0] == ';')
    return ERROR_SUCCESS;
  // A connection made leaves the caller's last-error code as it was, whatever the reads below set.
  const DWORD before = GetLastError();
  char value[kSettingSize];
  GetPrivateProfileStringA(kDevicesSection, name.c_str(), "", value, kSettingSize, kUserSettingsFile);
  if (value[0]) {
    SetLastError(before);
    return ERROR_SUCCESS;
  }

  // The ports the user's other connections hold.
  std::vector<char> keys(65536);
  const DWORD length = GetPrivateProfileStringA(kDevicesSection, nullptr, "", keys.data(),
                                                static_cast<DWORD>(keys.size()), kUserSettingsFile);
  std::vector<std::string> used;
  for (DWORD at = 0; at < length && keys[at];) {
    const char *key = keys.data() + at;
    GetPrivateProfileStringA(kDevicesSection, key, "", value, kSettingSize, kUserSettingsFile);
    used.emplace_back(value);
    at += static_cast<DWORD>(std::strlen(key)) + 1;
  }
  for (unsigned port = 0; port < 1000; ++port) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%sNe%02u:", kConnectionDriver, port);
    if (std::find(used.begin(), used.end(), entry) != used.end()) continue;
    if (!WritePrivateProfileStringA(kDevicesSection, name.c_str(), entry, kUserSettingsFile))
      return GetLastError();
    SetLastError(before);
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_ENOUGH_MEMORY;
}

class CupsSpooler final : public SpoolerBackend {
 public:
  DWORD Open(const std::string &name, ACCESS_MASK, std::unique_ptr<BackendPrinter> *out) override {
    // The rights the access asks for are the scheduler's to judge, operation by operation: a refused
    // command fails with ERROR_ACCESS_DENIED when it is sent.
    Target target;
    char uri[kUriSize];
    DWORD code = Resolve(name, &target, uri);
    if (code != ERROR_SUCCESS) return code;
    code = CheckQueue(target, uri);
    if (code != ERROR_SUCCESS) return code;
    *out = std::make_unique<CupsPrinter>(std::move(target), uri);
    return ERROR_SUCCESS;
  }

  // A network printer that answers is recorded as the user's connection; a local queue needs none and
  // only has to exist.
  DWORD AddConnection(const std::string &name) override {
    Target target;
    char uri[kUriSize];
    DWORD code = Resolve(name, &target, uri);
    if (code != ERROR_SUCCESS) return code;
    code = CheckQueue(target, uri);
    if (code != ERROR_SUCCESS || target.server.empty()) return code;
    return RecordConnection(name);
  }

  // Only a queue of the scheduler libcups picks can be the user's default destination: a local name, or
  // \\SERVER\PRINTER where SERVER is that scheduler. Any other printer, and a name no queue of it has
  // (also while it does not answer), stays the default of the user's Windows settings alone.
  DWORD SetUserDefault(const std::string &name) override {
    Target target;
    char uri[kUriSize];
    if (Resolve(name, &target, uri) != ERROR_SUCCESS) return ERROR_SUCCESS;
    if (!target.server.empty() && !IsDefaultScheduler(target)) return ERROR_SUCCESS;
    const DWORD code = MakeDefaultDestination(target, target.queue);
    return code == ERROR_INVALID_PRINTER_NAME || code == RPC_S_SERVER_UNAVAILABLE ? ERROR_SUCCESS : code;
  }

 private:
  // Every request starts here: without libcups no scheduler can be reached.
  static DWORD Resolve(const std::string &name, Target *target, char (&uri)[kUriSize]) {
    if (!cups::Load()) return RPC_S_SERVER_UNAVAILABLE;
    DWORD code = ParseName(name, target);
    if (code != ERROR_SUCCESS) return code;
    if (!PrinterUri(*target, uri)) return ERROR_INVALID_PRINTER_NAME;
    return ERROR_SUCCESS;
  }
};

}  // namespace

DWORD DescriptionFromCupsAnswer(const std::string &answer, const std::string &server,
                                PrinterDescription *out) {
  if (!cups::Load()) return RPC_S_SERVER_UNAVAILABLE;
  MemoryReader reader{&answer, 0};
  Ipp response(cups::ippNew());
  if (cups::ippReadIO(&reader, MemoryReader::Read, 1, nullptr, response.get()) != IPP_STATE_DATA)
    return RPC_S_SERVER_UNAVAILABLE;
  const DWORD code = ErrorFromIppStatus(cups::ippGetStatusCode(response.get()));
  if (code != ERROR_SUCCESS) return code;
  Target target;
  target.server = server;
  return CupsPrinter(std::move(target), "").Fill(response.get(), out);
}

SpoolerBackend &DefaultSpoolerBackend() {
  static CupsSpooler *spooler = new CupsSpooler;  // never destroyed: handles may outlive static teardown
  return *spooler;
}

}  // namespace win::posix
