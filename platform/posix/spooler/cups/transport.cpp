// One request's exchange with a scheduler (spooler/cups/transport.h): the post and its answer, each
// within the request's deadline, over a connection of the pool.
//
// Written for Linux: the wait for a whole answer asks for POLLRDHUP and the socket's SO_DOMAIN, and a post
// is held together by TCP_CORK where the host has it.
#include "spooler/cups/transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "spooler/cups/connection_pool.h"
#include "spooler/cups/deadline.h"
#include "spooler/cups/status.h"
#include "text/case_fold.h"

namespace win::posix::cups {
namespace {

// An IPP answer larger than this is not one about a printer; it fails the call.
constexpr std::size_t kMaxAnswerSize = 1 << 20;
// The answer's body is taken from the connection in reads of this size.
constexpr std::size_t kBodyChunkSize = 4096;
// An answer that has arrived whole within this many bytes is read without a watch (see ArrivedWhole).
constexpr std::size_t kWholeAnswerSize = 16384;

// Never asks anyone for a password: a scheduler that wants credentials fails the call at once.
const char *NoPassword(const char *, http_t *, const char *, const char *, void *) {
  return nullptr;
}

// Holds back SIGPIPE on the calling thread while it lives, so that a write of libcups to a connection the
// scheduler has closed fails with EPIPE instead of ending the host program, whatever the program made of
// the signal. A SIGPIPE that became pending meanwhile was raised by those writes and is taken before the
// thread's mask is put back; one that was pending already is the program's own and stays pending.
class BrokenPipeHeld {
 public:
  BrokenPipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0;
    pendingBefore_ = held_ && Pending();
  }
  ~BrokenPipeHeld() {
    if (!held_) return;
    const int saved = errno;
    if (!pendingBefore_ && Pending()) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = saved;
  }
  BrokenPipeHeld(const BrokenPipeHeld &) = delete;
  BrokenPipeHeld &operator=(const BrokenPipeHeld &) = delete;

 private:
  static bool Pending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }

  sigset_t pipe_;
  sigset_t before_;
  bool held_ = false;
  bool pendingBefore_ = false;
};

// Runs `work`, an exchange libcups carries itself, on a thread of the layer's own, and waits for it.
// libcups keeps its password callback (and its last error) per thread: on that thread the callback
// refuses every password, while the calling thread's own, a host program's if it set one, is neither
// replaced nor asked. (libcups has no call that tells which callback a thread has, so one replaced could
// not be put back.) False when no thread could be started; `work` has not run then.
bool OnOwnThread(const std::function<void()> &work) {
  try {
    std::thread([&work] {
      const BrokenPipeHeld held;
      cupsSetPasswordCB2(NoPassword, nullptr);
      work();
    }).join();
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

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

// Calls `use` with a connection to the target's scheduler and the deadline of its use, kAnswerTimeoutSeconds
// from its start, by which every byte of its answer must have come. Returns the code of the use, or
// RPC_S_SERVER_UNAVAILABLE when no connection serves.
DWORD UseConnection(const Target &t,
                    const std::function<ConnectionUse(http_t *http, Deadline &deadline)> &use) {
  const BrokenPipeHeld held;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    Connection http = TakeConnection(t, &reused);
    if (!http) return RPC_S_SERVER_UNAVAILABLE;
    // A use that ran out of time is not tried again.
    Deadline deadline(http.get(), kAnswerTimeoutSeconds);
    ConnectionUse result = use(http.get(), deadline);
    if (deadline.Passed()) result = {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    if (result.connection == ConnectionUse::kBroken && reused) continue;
    if (result.connection == ConnectionUse::kKeep) KeepConnection(t, std::move(http));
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
      // libcups' own exchange reads as it likes. The request is made here: its user is the caller's.
      deadline.Watch();
      Ipp request(make());
      bool refused = false;
      if (!OnOwnThread([&] {
            response.reset(cupsDoRequest(http, request.release(), resource));  // consumes the request
            // Refused (HTTP 401 or 403, or credentials asked for and not given): the scheduler has judged.
            refused = !response && ErrorFromIppStatus(cupsLastError()) == ERROR_ACCESS_DENIED;
          }))
        return {RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
      if (refused) return {ERROR_ACCESS_DENIED, ConnectionUse::kClose};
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
    ConnectionUse result{RPC_S_SERVER_UNAVAILABLE, ConnectionUse::kClose};
    (void)OnOwnThread([&] { result = use(http); });
    return result;
  });
}

}  // namespace win::posix::cups
