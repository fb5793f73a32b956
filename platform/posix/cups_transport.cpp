// How the CUPS backend reaches a scheduler (cups_transport.h): names to targets, the connections kept for
// the next request, and one request's post and answer.
#include "platform/posix/cups_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "platform/posix/cups_status.h"

namespace win::posix::cups {
namespace {

// The widest port number a \\SERVER:PORT name may give, in digits.
constexpr std::size_t kPortDigits = 5;
constexpr int kLargestPort = 65535;
// An IPP answer larger than this is not one about a printer; it fails the call.
constexpr std::size_t kMaxAnswerSize = 1 << 20;
// The answer's body is taken from the connection in reads of this size.
constexpr std::size_t kBodyChunkSize = 4096;

// Splits a printer name into its target. Returns 0 or ERROR_INVALID_PRINTER_NAME.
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

// Never asks anyone for a password: a scheduler that wants credentials fails the call at once.
const char *NoPassword(const char *, http_t *, const char *, const char *, void *) {
  return nullptr;
}

// Gives up as soon as an answer is overdue.
int GiveUp(http_t *, void *) {
  return 0;
}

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
    http_t *http = httpConnect2(t.host.c_str(), t.port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectTimeoutSeconds * 1000, nullptr);
    if (http) httpSetTimeout(http, kAnswerTimeoutSeconds, GiveUp, nullptr);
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

// Posts `request` on `http` and reads the answer, without the Expect: 100-continue handshake of
// cupsDoRequest, which costs a round trip of its own on every request. Returns the answer, or null
// with the HTTP status (HTTP_STATUS_ERROR when the connection failed or the answer is not IPP).
ipp_t *Post(http_t *http, ipp_t *request, const char *resource, http_status_t *status) {
  *status = HTTP_STATUS_ERROR;
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(request));
  // Header and body leave in one segment, so the scheduler wakes once for the request, not twice.
  Cork cork(httpGetFd(http));
  if (httpPost(http, resource) != 0) return nullptr;
  ipp_state_t state;
  while ((state = ippWrite(http, request)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return nullptr;
  if (httpFlushWrite(http) < 0) return nullptr;
  cork.Release();
  // Every read waits at most kAnswerTimeoutSeconds; the whole answer must come within that time too,
  // so a scheduler that drips out bytes cannot hold the call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerTimeoutSeconds);
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  http_status_t answer;
  while ((answer = httpUpdate(http)) == HTTP_STATUS_CONTINUE)
    if (late()) return nullptr;
  *status = answer;
  if (answer != HTTP_STATUS_OK) {
    httpFlush(http);
    return nullptr;
  }
  // The body is taken in whole reads and decoded from memory: decoding straight from the connection
  // costs a system call or two for every few bytes.
  std::string body;
  char chunk[kBodyChunkSize];
  ssize_t got;
  while ((got = httpRead2(http, chunk, sizeof chunk)) > 0) {
    body.append(chunk, static_cast<std::size_t>(got));
    if (body.size() > kMaxAnswerSize || late()) break;
  }
  if (got != 0) {
    *status = HTTP_STATUS_ERROR;
    return nullptr;
  }
  Ipp response = DecodeIpp(body);
  if (!response) *status = HTTP_STATUS_ERROR;
  return response.release();
}

}  // namespace

DWORD Resolve(const std::string &name, Target *target, char (&uri)[kUriSize]) {
  if (!Load()) return RPC_S_SERVER_UNAVAILABLE;
  DWORD code = ParseName(name, target);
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

DWORD Exchange(const Target &t, const std::function<ipp_t *()> &make, const char *resource, bool plain,
               Ipp *answer) {
  cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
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
      response.reset(cupsDoRequest(http.get(), make(), resource));  // consumes the request
      if (!response && cupsLastError() == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
        return ERROR_ACCESS_DENIED;
    }
    if (!response) {
      // A kept connection that the scheduler has closed in the meantime is tried once more, afresh;
      // one that timed out is not: the scheduler had its time.
      if (reused && httpError(http.get()) != ETIMEDOUT) continue;
      return RPC_S_SERVER_UNAVAILABLE;
    }
    const DWORD code = ErrorFromIppStatus(ippGetStatusCode(response.get()));
    Pool().Give(t, std::move(http));
    if (code != ERROR_SUCCESS) return code;
    *answer = std::move(response);
    return ERROR_SUCCESS;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

DWORD WithConnection(const Target &t, const std::function<ConnectionUse(http_t *http)> &use) {
  cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = Pool().Take(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    const ConnectionUse result = use(http.get());
    if (result.connection == ConnectionUse::kBroken && reused) continue;
    if (result.connection == ConnectionUse::kKeep) Pool().Give(t, std::move(http));
    return result.code;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace win::posix::cups
