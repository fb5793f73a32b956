// GetTimeStamp and GetYear against the running clock: the forms agree with the local date the platform
// reports, and the year with the seconds since 1970.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/portable.h"
#include "tavutils.h"

namespace {

constexpr char kUntouched = '#';
const std::string kUnchanged(16, kUntouched);

// What GetTimeStamp leaves in a 16-byte buffer filled with '#': the text up to its NUL, and a check
// that nothing behind the NUL was written.
std::string Stamp(const char *format) {
  char buffer[16];
  std::memset(buffer, kUntouched, sizeof buffer);
  GetTimeStamp(buffer, format);
  const void *nul = std::memchr(buffer, '\0', sizeof buffer);
  if (!nul) return std::string(buffer, sizeof buffer);
  const std::size_t length = static_cast<const char *>(nul) - buffer;
  for (std::size_t i = length + 1; i < sizeof buffer; ++i)
    if (buffer[i] != kUntouched) return "<wrote past the NUL>";
  return std::string(buffer, length);
}

std::string TwoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value);
  return text;
}

// The stamp of `format` together with the local date read through the platform just before and just
// after it; a reading that straddles midnight is taken again.
struct Reading {
  std::string stamp;
  win::SYSTEMTIME date;
};

Reading StampNow(const char *format) {
  for (;;) {
    win::SYSTEMTIME before, after;
    win::GetLocalTime(&before);
    std::string stamp = Stamp(format);
    win::GetLocalTime(&after);
    if (before.wYear == after.wYear && before.wMonth == after.wMonth && before.wDay == after.wDay)
      return {stamp, before};
  }
}

TEST(GetTimeStampNow, EachFormShowsTodaysLocalDate) {
  struct Row {
    const char *format;
    const char *shape;  // D: day, M: month, Y: year
  };
  const Row rows[] = {
      {"dmy", "D.M.Y"}, {"DMY", "D.M.Y"}, {"dMy", "D.M.Y"}, {"dm", "D.M"},
      {"DM", "D.M"},    {"my", "M.Y"},    {"My", "M.Y"},    {"y", "Y"},
  };
  for (const Row &row : rows) {
    const Reading now = StampNow(row.format);
    std::string expected;
    for (const char *p = row.shape; *p; ++p) {
      if (*p == 'D')
        expected += TwoDigits(now.date.wDay);
      else if (*p == 'M')
        expected += TwoDigits(now.date.wMonth);
      else if (*p == 'Y')
        expected += std::to_string(now.date.wYear);
      else
        expected += *p;
    }
    EXPECT_EQ(now.stamp, expected) << row.format;
  }
}

TEST(GetTimeStampNow, TheDmyFormIsTenCharactersOfDigitsAndTwoDots) {
  const std::string stamp = StampNow("dmy").stamp;
  ASSERT_EQ(stamp.size(), 10u) << stamp;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 2 || i == 5)
      EXPECT_EQ(stamp[i], '.') << stamp;
    else
      EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
  }
}

TEST(GetTimeStampNow, OtherNamesLeaveTheBufferAlone) {
  for (const char *format : {"ymd", "d", "", "md", "DM Y", "dmy ", "dmyy"})
    EXPECT_EQ(Stamp(format), kUnchanged) << format;
  EXPECT_EQ(Stamp(nullptr), kUnchanged);
}

// Whole 365-day years since 1970 of the system clock's seconds, read independently of the library.
long long YearsOf365DaysNow() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() / 31536000 + 1970;
}

TEST(GetYearNow, CountsWhole365DayYearsOfTheRunningClock) {
  for (;;) {
    const long long before = YearsOf365DaysNow();
    char year[8];
    std::memset(year, kUntouched, sizeof year);
    GetYear(year);
    if (YearsOf365DaysNow() != before) continue;  // the count turned during the call
    EXPECT_EQ(std::string(year), std::to_string(before));
    EXPECT_EQ(year[5], kUntouched);
    break;
  }
}

TEST(GetYearNow, RunsAheadOfTheLocalYearByAtMostOne) {
  char year[8];
  GetYear(year);
  const Reading now = StampNow("y");
  const int counted = std::stoi(year);
  const int calendar = std::stoi(now.stamp);
  EXPECT_GE(counted, calendar - 1);  // the local year may already have turned where UTC has not
  EXPECT_LE(counted, calendar + 1);
}

}  // namespace
