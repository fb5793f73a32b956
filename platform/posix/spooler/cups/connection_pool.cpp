// The connections kept for the next request (spooler/cups/connection_pool.h), and the connect, whose
// name lookup is bounded in time.
#include "spooler/cups/connection_pool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace win::posix::cups {
namespace {

using Clock = std::chrono::steady_clock;

// Gives up as soon as an answer is overdue.
int GiveUp(http_t *, void *) {
  return 0;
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
http_addrlist_t *AddressesWithin(const std::string &host, int port, Clock::time_point deadline) {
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
    if (!IsAddress(t.host) && !(addresses = AddressesWithin(t.host, t.port, deadline))) return nullptr;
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

}  // namespace

Connection TakeConnection(const Target &t, bool *reused) {
  return Pool().Take(t, reused);
}

void KeepConnection(const Target &t, Connection http) {
  Pool().Give(t, std::move(http));
}

}  // namespace win::posix::cups
