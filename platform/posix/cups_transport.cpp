// How the CUPS backend reaches a scheduler (cups_transport.h): names to targets, the connections kept for
// the next request, and one request's post and answer, each within its time.
#include "platform/posix/cups_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// Ends the requests that are overdue: at a request's deadline its socket is shut down, so the read
// libcups waits in, or the next one, ends at once however a server drips out its bytes. One thread per
// process serves every request; it starts with the first request.
class Watchdog {
 public:
  // Watches the socket `fd` until Release(ticket); at `deadline` it is shut down. Returns the ticket.
  std::uint64_t Watch(int fd, Clock::time_point deadline) {
    Entry entry{fd, 0, 0, deadline};
    struct stat st;
    if (fstat(fd, &st) == 0) {
      entry.device = st.st_dev;
      entry.inode = st.st_ino;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    const std::uint64_t ticket = ++last_;
    watched_.emplace(ticket, entry);
    wake_.notify_one();
    return ticket;
  }

  // Ends the watch. True when the deadline came first and the socket was shut down.
  bool Release(std::uint64_t ticket) {
    std::lock_guard<std::mutex> guard(lock_);
    watched_.erase(ticket);
    auto fired = std::find(fired_.begin(), fired_.end(), ticket);
    if (fired == fired_.end()) return false;
    fired_.erase(fired);
    return true;
  }

  // The watchdog of this process: a child made by fork has none of its parent's threads, so it makes
  // its own.
  static Watchdog &OfProcess() {
    static std::atomic<Watchdog *> current{nullptr};
    const pid_t pid = getpid();
    Watchdog *w = current.load();
    while (!w || w->owner_ != pid) {
      auto *fresh = new Watchdog(pid);  // never destroyed: its thread lives as long as the process
      if (current.compare_exchange_strong(w, fresh)) return *fresh;
      delete fresh;
    }
    return *w;
  }

 private:
  struct Entry {
    int fd;
    dev_t device;
    ino_t inode;
    Clock::time_point deadline;
  };

  explicit Watchdog(pid_t owner) : owner_(owner) {}

  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      if (watched_.empty()) {
        wake_.wait(guard);
        continue;
      }
      auto next = std::min_element(watched_.begin(), watched_.end(), [](const auto &a, const auto &b) {
        return a.second.deadline < b.second.deadline;
      });
      // A copy: the entry may go while the lock is released for the wait.
      const Clock::time_point deadline = next->second.deadline;
      if (Clock::now() < deadline) {
        wake_.wait_until(guard, deadline);
        continue;
      }
      // The descriptor is still the request's socket while it is watched; it is checked all the same,
      // so that a descriptor libcups closed and the process opened again is never touched.
      struct stat st;
      if (fstat(next->second.fd, &st) == 0 && st.st_dev == next->second.device &&
          st.st_ino == next->second.inode)
        (void)shutdown(next->second.fd, SHUT_RDWR);
      fired_.push_back(next->first);
      watched_.erase(next);
    }
  }

  const pid_t owner_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool started_ = false;
  std::uint64_t last_ = 0;
  std::map<std::uint64_t, Entry> watched_;
  std::vector<std::uint64_t> fired_;
};

// One request's watch, ended when it goes out of scope.
class Deadline {
 public:
  Deadline(http_t *http, int seconds)
      : ticket_(Watchdog::OfProcess().Watch(httpGetFd(http), Clock::now() + std::chrono::seconds(seconds))) {}
  ~Deadline() { Passed(); }
  // True when the deadline came before the request ended (the watch ends here).
  bool Passed() {
    if (ticket_) {
      passed_ = Watchdog::OfProcess().Release(ticket_);
      ticket_ = 0;
    }
    return passed_;
  }

 private:
  std::uint64_t ticket_;
  bool passed_ = false;
};

// True when `host` needs no name lookup: a domain socket's path or a numeric address.
bool IsAddress(const std::string &host) {
  unsigned char address[sizeof(in6_addr)];
  return host[0] == '/' || inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The addresses of `host`, looked up as libcups does, but within `deadline`: the host's resolver may
// wait far longer for a name server that never answers. A lookup still running at the deadline is left
// to end on its own thread, which frees what it finds. Null when there are none in time.
http_addrlist_t *LookUp(const std::string &host, int port, Clock::time_point deadline) {
  struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    http_addrlist_t *list = nullptr;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service = std::to_string(port)] {
    http_addrlist_t *list = httpAddrGetList(host.c_str(), AF_UNSPEC, service.c_str());
    std::lock_guard<std::mutex> guard(lookup->lock);
    if (lookup->abandoned) {
      httpAddrFreeList(list);
      return;
    }
    lookup->list = list;
    lookup->finished = true;
    lookup->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> guard(lookup->lock);
  if (!lookup->done.wait_until(guard, deadline, [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    return nullptr;
  }
  return lookup->list;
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

  // The name lookup and the connect share one time.
  static Connection Connect(const Target &t) {
    const auto deadline = Clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
    http_addrlist_t *addresses = nullptr;
    if (!IsAddress(t.host) && !(addresses = LookUp(t.host, t.port, deadline))) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    http_t *http = left > 0 ? httpConnect2(t.host.c_str(), t.port, addresses, AF_UNSPEC, cupsEncryption(), 1,
                                           static_cast<int>(left), nullptr)
                            : nullptr;
    httpAddrFreeList(addresses);  // the connection keeps a copy of its own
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
  http_status_t answer;
  while ((answer = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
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
    if (body.size() > kMaxAnswerSize) break;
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
  return WithConnection(t, [&](http_t *http) -> ConnectionUse {
    Ipp response;
    http_status_t status = HTTP_STATUS_OK;
    if (plain) {
      Ipp request(make());
      response.reset(Post(http, request.get(), resource, &status));
    }
    if (!response && status != HTTP_STATUS_ERROR) {
      response.reset(cupsDoRequest(http, make(), resource));  // consumes the request
      // Refused (HTTP 401 or 403, or credentials asked for and not given): the scheduler has judged.
      if (!response && ErrorFromIppStatus(cupsLastError()) == ERROR_ACCESS_DENIED)
        return {ERROR_ACCESS_DENIED, ConnectionUse::kClose};
    }
    // A connection that timed out is not tried again: the scheduler had its time.
    if (httpError(http) == ETIMEDOUT) return {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    if (!response) return {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kBroken};
    const DWORD code = ErrorFromIppStatus(ippGetStatusCode(response.get()));
    if (code == ERROR_SUCCESS) *answer = std::move(response);
    return {code, ConnectionUse::kKeep};
  });
}

DWORD WithConnection(const Target &t, const std::function<ConnectionUse(http_t *http)> &use) {
  cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = Pool().Take(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    // The whole answer, every byte of it, within kAnswerTimeoutSeconds; a use that ran out of time is
    // not tried again.
    Deadline deadline(http.get(), kAnswerTimeoutSeconds);
    ConnectionUse result = use(http.get());
    if (deadline.Passed()) result = {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    if (result.connection == ConnectionUse::kBroken && reused) continue;
    if (result.connection == ConnectionUse::kKeep) Pool().Give(t, std::move(http));
    return result.code;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace win::posix::cups
