/*
 * Stops the layer's clock and sets the process's TZ for one object's lifetime: the constructor
 * saves the old zone, both setters end in SetSeconds, and the destructor restores clock and zone.
 */
#include "support/fixed_clock.h"

#include <cstdlib>
#include <ctime>

#include "system/hooks.h"

namespace tavtest {

FixedClock::FixedClock(const std::string &timeZone) {
  if (const char *old = std::getenv("TZ")) {
    hadZone_ = true;
    savedZone_ = old;
  }
  setenv("TZ", timeZone.c_str(), 1);
  tzset();
  SetSeconds(978307200);  // 2001-01-01 00:00:00 UTC
}

FixedClock::~FixedClock() {
  win::posix::UseHostClock();
  if (hadZone_)
    setenv("TZ", savedZone_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

void FixedClock::SetLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime decide from TZ whether daylight saving applies.
  local.tm_isdst = -1;
  SetSeconds(static_cast<std::int64_t>(std::mktime(&local)));
}

void FixedClock::SetSeconds(std::int64_t seconds, int milliseconds) {
  win::posix::SetFixedClock(seconds, milliseconds);
}

}  // namespace tavtest
