// One request's deadline: the time by which every byte of a scheduler's answer must have come. A read
// that may wait is watched, and its socket is shut down at the deadline, so that the read libcups waits
// in, or the next one, ends at once however a server drips out its bytes. Only the layer includes this
// header.
#ifndef PLATFORM_POSIX_SPOOLER_CUPS_DEADLINE_H
#define PLATFORM_POSIX_SPOOLER_CUPS_DEADLINE_H

#include <chrono>
#include <cstdint>

#include "spooler/cups/library.h"

namespace win::posix::cups {

using Clock = std::chrono::steady_clock;

// One request's deadline, `seconds` from its start. The request's reads are bounded by it either way: a
// read that may wait is watched (Watch), or the request waits for its answer within the deadline itself
// and reads only what has arrived. The watch, if any, ends when it goes out of scope.
class Deadline {
 public:
  Deadline(http_t *http, int seconds) : http_(http), at_(Clock::now() + std::chrono::seconds(seconds)) {}
  ~Deadline() { Passed(); }
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;

  Clock::time_point at() const { return at_; }
  // From here on the connection's socket is shut down at the deadline; a call while watched changes
  // nothing.
  void Watch();
  // Marks the deadline as come before the request ended.
  void Overdue() { passed_ = true; }
  // True when the deadline came before the request ended (the watch ends here).
  bool Passed();

 private:
  http_t *http_;
  Clock::time_point at_;
  std::uint64_t ticket_ = 0;
  bool passed_ = false;
};

}  // namespace win::posix::cups

#endif  // PLATFORM_POSIX_SPOOLER_CUPS_DEADLINE_H
