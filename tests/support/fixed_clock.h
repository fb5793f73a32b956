// A stopped clock for one test: every time service of the layer reads the moment it is set to, in the
// time zone it is given, until the object goes.
#ifndef TESTS_SUPPORT_FIXED_CLOCK_H
#define TESTS_SUPPORT_FIXED_CLOCK_H

#include <cstdint>
#include <string>

namespace tavtest {

class FixedClock {
 public:
  // Starts at 1 January 2001 00:00:00 UTC, with TZ set to `timeZone` (a POSIX TZ value).
  explicit FixedClock(const std::string &timeZone = "UTC0");
  ~FixedClock();
  FixedClock(const FixedClock &) = delete;
  FixedClock &operator=(const FixedClock &) = delete;

  // Sets the clock to a local date and time of the clock's time zone.
  void SetLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Sets the clock to `seconds` since 1 January 1970 00:00 UTC.
  void SetSeconds(std::int64_t seconds, int milliseconds = 0);

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_FIXED_CLOCK_H
