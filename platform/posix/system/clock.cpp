// The clock: the runtime's calendar time and time of day, and GetLocalTime, all from one reading
// function so that a test can stop them together.
#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "platform/posix/crt.h"
#include "platform/posix/system.h"
#include "system/hooks.h"

namespace win {
namespace {

struct Reading {
  std::int64_t seconds;
  int milliseconds;
};

#ifdef TAVUTILS_TEST_HOOKS
bool fixed = false;
Reading fixedReading{0, 0};
#endif

Reading ReadClock() {
#ifdef TAVUTILS_TEST_HOOKS
  if (fixed) return fixedReading;
#endif
  timeval now;
  gettimeofday(&now, nullptr);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<int>(now.tv_usec / 1000)};
}

// The local calendar fields of a reading, in the host's time zone.
bool LocalFields(const Reading &r, std::tm *out) {
  const ::time_t t = static_cast<::time_t>(r.seconds);
  return ::localtime_r(&t, out) != nullptr;
}

}  // namespace

#ifdef TAVUTILS_TEST_HOOKS
namespace posix {

void SetFixedClock(std::int64_t seconds, int milliseconds) {
  fixedReading = {seconds, milliseconds};
  fixed = true;
}

void UseHostClock() {
  fixed = false;
}

}  // namespace posix
#endif

time_t time(time_t *destination) {
  const time_t now = ReadClock().seconds;
  if (destination) *destination = now;
  return now;
}

char *_strtime(char *buffer) {
  if (!buffer) return nullptr;
  // "HH:MM:SS" and its NUL: the caller's buffer holds no more.
  constexpr std::size_t kTimeSize = 9;
  std::tm local{};
  LocalFields(ReadClock(), &local);
  std::snprintf(buffer, kTimeSize, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  constexpr int kFirstYear = 1601;
  constexpr int kLastYear = 30827;
  const Reading r = ReadClock();
  std::tm local{};
  SYSTEMTIME st{};
  if (!LocalFields(r, &local) || local.tm_year + 1900 > kLastYear) {
    st = {static_cast<WORD>(kLastYear), 12, 0, 31, 23, 59, 59, 999};
    st.wDayOfWeek = 5;  // 31 December 30827 is a Friday
  } else if (local.tm_year + 1900 < kFirstYear) {
    st = {static_cast<WORD>(kFirstYear), 1, 1, 1, 0, 0, 0, 0};  // 1 January 1601 is a Monday
  } else {
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    st.wMilliseconds = static_cast<WORD>(r.milliseconds);
  }
  *lpSystemTime = st;
}

}  // namespace win
