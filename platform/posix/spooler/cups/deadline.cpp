// The deadlines of requests to a scheduler (spooler/cups/deadline.h), kept by one watchdog thread per
// process.
#include "spooler/cups/deadline.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace win::posix::cups {
namespace {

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

}  // namespace

void Deadline::Watch() {
  if (!ticket_ && !passed_) ticket_ = Watchdog::OfProcess().Watch(httpGetFd(http_), at_);
}

bool Deadline::Passed() {
  if (ticket_) {
    passed_ = Watchdog::OfProcess().Release(ticket_) || passed_;
    ticket_ = 0;
  }
  return passed_;
}

}  // namespace win::posix::cups
