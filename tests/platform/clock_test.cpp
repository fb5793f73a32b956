// The clock: time, _strtime and GetLocalTime read one clock, in the host's time zone.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "system/hooks.h"
#include "platform/win32.h"
#include "support/fixed_clock.h"

namespace {

TEST(Clock, TimeIsA64BitCountPast2038) {
  tavtest::FixedClock clock;
  for (std::int64_t seconds :
       {std::int64_t{0}, std::int64_t{993720247}, std::int64_t{2147483648}, std::int64_t{253402300799}}) {
    clock.SetSeconds(seconds);
    win::time_t stored = -1;
    EXPECT_EQ(win::time(&stored), seconds);
    EXPECT_EQ(stored, seconds);
    EXPECT_EQ(win::time(nullptr), seconds);
  }
}

TEST(Clock, TheHostClockRunsWhenNoneIsFixed) {
  const std::time_t before = std::time(nullptr);
  const win::time_t now = win::time(nullptr);
  EXPECT_GE(now, before);
  // The C library's time() reads a coarse clock that may lag the precise one by a tick, across a
  // second's edge.
  EXPECT_LE(now, std::time(nullptr) + 1);
}

TEST(Clock, StrtimeIsTheLocalTimeOfDay) {
  tavtest::FixedClock clock("CET-1CEST,M3.5.0,M10.5.0/3");
  clock.SetSeconds(994316647);  // 2001-07-05 07:04:07 UTC, 09:04:07 in summer time
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(win::_strtime(buffer), buffer);
  EXPECT_STREQ(buffer, "09:04:07");
  EXPECT_EQ(buffer[9], '#');
  clock.SetSeconds(1009297800);  // 2001-12-25 16:30:00 UTC, 17:30:00 in winter time
  EXPECT_STREQ(win::_strtime(buffer), "17:30:00");
  EXPECT_EQ(win::_strtime(nullptr), nullptr);
}

TEST(Clock, GetLocalTimeFillsEveryField) {
  tavtest::FixedClock clock("CET-1CEST,M3.5.0,M10.5.0/3");
  clock.SetSeconds(994316647, 250);
  win::SYSTEMTIME st;
  std::memset(&st, 0xFF, sizeof st);
  win::GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2001);
  EXPECT_EQ(st.wMonth, 7);
  EXPECT_EQ(st.wDay, 5);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(st.wHour, 9);
  EXPECT_EQ(st.wMinute, 4);
  EXPECT_EQ(st.wSecond, 7);
  EXPECT_EQ(st.wMilliseconds, 250);
}

TEST(Clock, GetLocalTimeStaysWithinThePlatformsYears) {
  tavtest::FixedClock clock;
  win::SYSTEMTIME st;
  clock.SetSeconds(1000000000000000LL);  // some thirty million years on
  win::GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 30827);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 31);
  clock.SetSeconds(-12000000000LL);  // before 1601
  win::GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
}

}  // namespace
