// How the CUPS backend reaches a scheduler (spooler/cups/transport.h): names to targets, the connections kept for
// the next request, and one request's post and answer, each within its time.
#include "spooler/cups/transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "text/case_fold.h"
#include "spooler/cups/status.h"

namespace win::posix::cups {
namespace {

// The widest port number a \\SERVER:PORT name may give, in digits.
constexpr std::size_t kPortDigits = 5;
constexpr int kLargestPort = 65535;
// An IPP answer larger than this is not one about a printer; it fails the call.
constexpr std::size_t kMaxAnswerSize = 1 << 20;
// The answer's body is taken from the connection in reads of this size.
constexpr std::size_t kBodyChunkSize = 4096;
// An answer that has arrived whole within this many bytes is read without a watch (see ArrivedWhole).
constexpr std::size_t kWholeAnswerSize = 16384;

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
// process serves every request that needs it; it starts with the first such request.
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

// One request's deadline, `seconds` from its start. The request's reads are bounded by it either way: a
// read that may wait is watched (Watch), or the request waits for its answer within the deadline itself
// (ArrivedWhole) and reads only what has arrived. The watch, if any, ends when it goes out of scope.
class Deadline {
 public:
  Deadline(http_t *http, int seconds) : http_(http), at_(Clock::now() + std::chrono::seconds(seconds)) {}
  ~Deadline() { Passed(); }
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;

  Clock::time_point at() const { return at_; }
  // From here on the connection's socket is shut down at the deadline; a call while watched changes
  // nothing.
  void Watch() {
    if (!ticket_ && !passed_) ticket_ = Watchdog::OfProcess().Watch(httpGetFd(http_), at_);
  }
  // Marks the deadline as come before the request ended.
  void Overdue() { passed_ = true; }
  // True when the deadline came before the request ended (the watch ends here).
  bool Passed() {
    if (ticket_) {
      passed_ = Watchdog::OfProcess().Release(ticket_) || passed_;
      ticket_ = 0;
    }
    return passed_;
  }

 private:
  http_t *http_;
  Clock::time_point at_;
  std::uint64_t ticket_ = 0;
  bool passed_ = false;
};

// The length an HTTP answer's head gives its body: the value of its one Content-Length field, when no
// other field frames the body (Transfer-Encoding). `head` runs up to its blank line. Empty otherwise.
std::optional<std::size_t> FramedLength(std::string_view head) {
  std::optional<std::size_t> length;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    const std::string_view line = head.substr(start, at == std::string_view::npos ? at : at - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view field = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (SameIgnoringCase(field, "Transfer-Encoding")) return std::nullopt;
    if (!SameIgnoringCase(field, "Content-Length")) continue;
    // A second length, or one that is no plain number of a size a whole answer could have, is not
    // judged here.
    if (length || value.empty() || value.size() > 6 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    length = static_cast<std::size_t>(std::stoul(std::string(value)));
  }
  return length;
}

// The size of the whole answer whose first bytes are `queued`, as far as they tell: its head up to its
// blank line and the body its Content-Length gives; while the head is not all there, one byte more than
// has come. Empty when the answer's body is framed another way.
std::optional<std::size_t> AnswerSize(std::string_view queued) {
  const std::size_t blank = queued.find("\r\n\r\n");
  if (blank == std::string_view::npos) return queued.size() + 1;
  const std::optional<std::size_t> length = FramedLength(queued.substr(0, blank + 2));
  if (!length) return std::nullopt;
  return blank + 4 + *length;
}

// A socket's receive low-water mark while it lives: a wait for input on a TCP socket ends only once that
// many bytes have come (or the connection has ended). Back to one byte at the end.
class LowWater {
 public:
  explicit LowWater(int fd) : fd_(fd) {}
  ~LowWater() {
    if (bytes_ != 1) Set(1);
  }
  LowWater(const LowWater &) = delete;
  LowWater &operator=(const LowWater &) = delete;
  bool Set(int bytes) {
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) != 0) return false;
    bytes_ = bytes;
    return true;
  }

 private:
  int fd_;
  int bytes_ = 1;
};

// How the wait for an answer ended.
enum class Arrival {
  kWhole,    // the whole answer is in the socket's receive queue, or the connection has ended: no read of
             // the answer can wait
  kPartial,  // the rest is still to come, or cannot be told; the reads that follow may wait
  kOverdue,  // the answer was not all there by the deadline
};

// Waits, until `deadline`, for the whole answer on the plain connection `http`: a head ending in its
// blank line and the body its Content-Length gives, within kWholeAnswerSize bytes. The bytes stay in the
// queue for libcups to read. Only on TCP does the wait cover the rest of an answer that came in parts (a
// local domain socket's wait ends at any byte queued).
Arrival ArrivedWhole(http_t *http, Clock::time_point deadline) {
  const int fd = httpGetFd(http);
  int domain = 0;
  socklen_t domainSize = sizeof domain;
  const bool tcp = getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainSize) == 0 &&
                   (domain == AF_INET || domain == AF_INET6);
  LowWater mark(fd);
  char bytes[kWholeAnswerSize];
  ssize_t before = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Arrival::kOverdue;
    pollfd wait{fd, POLLIN | POLLRDHUP, 0};
    const int ready =
        poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000LL * kAnswerTimeoutSeconds)));
    if (ready <= 0) continue;  // interrupted, or the time left is checked again
    const ssize_t got = recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got <= 0) return Arrival::kWhole;  // ended or failed: a read says so at once
    const std::optional<std::size_t> size =
        AnswerSize(std::string_view(bytes, static_cast<std::size_t>(got)));
    if (!size || *size > sizeof bytes) return Arrival::kPartial;
    // A peer that has closed its side sends nothing more: the reads see what came, then the end.
    if (*size <= static_cast<std::size_t>(got) || (wait.revents & (POLLRDHUP | POLLHUP | POLLERR)))
      return Arrival::kWhole;
    // A wait that ended with nothing more come (the host may end it early when memory is short) is not
    // repeated: the watch takes over.
    if (!tcp || got == before || !mark.Set(static_cast<int>(*size))) return Arrival::kPartial;
    before = got;
  }
}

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
// with the HTTP status (HTTP_STATUS_ERROR when the connection failed or the answer is not IPP, or the
// deadline came first). An answer that has come whole by then is read as it stands; any other is read
// under the watch of `deadline`.
ipp_t *Post(http_t *http, ipp_t *request, const char *resource, Deadline &deadline, http_status_t *status) {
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
  // The bytes of an encrypted connection are no plain HTTP to judge.
  switch (httpIsEncrypted(http) ? Arrival::kPartial : ArrivedWhole(http, deadline.at())) {
    case Arrival::kWhole:
      break;
    case Arrival::kPartial:
      deadline.Watch();
      break;
    case Arrival::kOverdue:
      deadline.Overdue();
      return nullptr;
  }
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

namespace {

// Calls `use` with a connection to the target's scheduler and the deadline of its use, kAnswerTimeoutSeconds
// from its start, by which every byte of its answer must have come. Returns the code of the use, or
// RPC_S_SERVER_UNAVAILABLE when no connection serves.
DWORD UseConnection(const Target &t,
                    const std::function<ConnectionUse(http_t *http, Deadline &deadline)> &use) {
  cupsSetPasswordCB2(NoPassword, nullptr);  // libcups keeps the callback per thread
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = Pool().Take(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    // A use that ran out of time is not tried again.
    Deadline deadline(http.get(), kAnswerTimeoutSeconds);
    ConnectionUse result = use(http.get(), deadline);
    if (deadline.Passed()) result = {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    if (result.connection == ConnectionUse::kBroken && reused) continue;
    if (result.connection == ConnectionUse::kKeep) Pool().Give(t, std::move(http));
    return result.code;
  }
  return RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace

DWORD Exchange(const Target &t, const std::function<ipp_t *()> &make, const char *resource, bool plain,
               Ipp *answer) {
  return UseConnection(t, [&](http_t *http, Deadline &deadline) -> ConnectionUse {
    Ipp response;
    http_status_t status = HTTP_STATUS_OK;
    if (plain) {
      Ipp request(make());
      response.reset(Post(http, request.get(), resource, deadline, &status));
      if (deadline.Passed()) return {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    }
    if (!response && status != HTTP_STATUS_ERROR) {
      // libcups' own exchange reads as it likes.
      deadline.Watch();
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
  // libcups' own exchanges read as they like: watched from the start.
  return UseConnection(t, [&use](http_t *http, Deadline &deadline) {
    deadline.Watch();
    return use(http);
  });
}

}  // namespace win::posix::cups
