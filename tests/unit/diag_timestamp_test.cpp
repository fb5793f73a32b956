// GetTimeStamp and GetYear against a stopped clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fixed_clock.h"
#include "tavutils.h"

namespace {

constexpr char kUntouched = '#';

// What GetTimeStamp leaves in a 16-byte buffer filled with '#': the text up to its NUL, and a check
// that nothing behind the NUL was written.
std::string Stamp(const char *format) {
  char buffer[16];
  std::memset(buffer, kUntouched, sizeof buffer);
  GetTimeStamp(buffer, format);
  const void *nul = std::memchr(buffer, '\0', sizeof buffer);
  if (!nul) return std::string(buffer, sizeof buffer);  // untouched: sixteen '#'
  const std::size_t length = static_cast<const char *>(nul) - buffer;
  for (std::size_t i = length + 1; i < sizeof buffer; ++i)
    if (buffer[i] != kUntouched) return "<wrote past the NUL>";
  return std::string(buffer, length);
}

const std::string kUnchanged(16, kUntouched);

struct StampRow {
  const char *format;
  std::string july;      // 5 July 2001, 09:04:07
  std::string december;  // 25 December 2001, 17:30:00
};

TEST(GetTimeStamp, WorkedExamples) {
  const StampRow rows[] = {
      {"dmy", "05.07.2001", "25.12.2001"},
      {"DMY", "05.07.2001", "25.12.2001"},
      {"dMy", "05.07.2001", "25.12.2001"},
      {"dm", "05.07", "25.12"},
      {"DM", "05.07", "25.12"},
      {"my", "07.2001", "12.2001"},
      {"MY", "07.2001", "12.2001"},
      {"y", "2001", "2001"},
      {"Y", "2001", "2001"},
      {"ymd", kUnchanged, kUnchanged},
      {"d", kUnchanged, kUnchanged},
      {"", kUnchanged, kUnchanged},
      {"DM Y", kUnchanged, kUnchanged},
      {"dmy ", kUnchanged, kUnchanged},
      {"md", kUnchanged, kUnchanged},
      {"dmyy", kUnchanged, kUnchanged},
      {nullptr, kUnchanged, kUnchanged},
  };
  tavtest::FixedClock clock;
  for (const StampRow &row : rows) {
    const char *name = row.format ? row.format : "(null)";
    clock.SetLocal(2001, 7, 5, 9, 4, 7);
    EXPECT_EQ(Stamp(row.format), row.july) << name;
    clock.SetLocal(2001, 12, 25, 17, 30, 0);
    EXPECT_EQ(Stamp(row.format), row.december) << name;
  }
}

TEST(GetTimeStamp, DaysAndMonthsAlwaysTakeTwoDigits) {
  tavtest::FixedClock clock;
  clock.SetLocal(2001, 1, 1);
  EXPECT_EQ(Stamp("dmy"), "01.01.2001");
  clock.SetLocal(2001, 10, 10);
  EXPECT_EQ(Stamp("dmy"), "10.10.2001");
  for (int month = 1; month <= 12; ++month) {
    clock.SetLocal(2001, month, 28);
    const std::string expected = (month < 10 ? "0" : "") + std::to_string(month) + ".2001";
    EXPECT_EQ(Stamp("my"), expected);
  }
}

TEST(GetTimeStamp, UsesTheLocalDate) {
  // 20:00 UTC on 30 June 2001 is already 1 July in Tokyo.
  tavtest::FixedClock clock("JST-9");
  clock.SetSeconds(993931200);
  EXPECT_EQ(Stamp("dmy"), "01.07.2001");
  EXPECT_EQ(Stamp("my"), "07.2001");
}

TEST(GetTimeStamp, AYearOfFiveDigitsGivesTheEmptyString) {
  tavtest::FixedClock clock;
  clock.SetLocal(10000, 1, 1);
  EXPECT_EQ(Stamp("dmy"), "");
  EXPECT_EQ(Stamp("y"), "");
  EXPECT_EQ(Stamp("dm"), "");
  EXPECT_EQ(Stamp("ymd"), kUnchanged);
  clock.SetLocal(9999, 12, 31, 23, 59, 59);
  EXPECT_EQ(Stamp("dmy"), "31.12.9999");
}

std::string Year() {
  char buffer[8];
  std::memset(buffer, kUntouched, sizeof buffer);
  GetYear(buffer);
  const void *nul = std::memchr(buffer, '\0', sizeof buffer);
  if (!nul) return "<no NUL>";
  const std::size_t length = static_cast<const char *>(nul) - buffer;
  for (std::size_t i = length + 1; i < sizeof buffer; ++i)
    if (buffer[i] != kUntouched) return "<wrote past the NUL>";
  return std::string(buffer, length);
}

TEST(GetYear, CountsWhole365DayYearsSince1970) {
  struct Row {
    long long seconds;
    const char *year;
  };
  const Row rows[] = {
      {0, "1970"},
      {977572800, "2000"},              // 12:00 UTC, 23 December 2000
      {977615999, "2000"},              // a second before the year turns
      {977616000, "2001"},              // 00:00 UTC, 24 December 2000
      {993945600, "2001"},              // 1 July 2001
      {2147483647, "2038"},             // the last second of a 32-bit count
      {2147483648, "2038"},             // and the first one after it
      {4102444800, "2100"},             // 1 January 2100
      {8030LL * 31536000 - 1, "9999"},  // the last four-digit year
      {8030LL * 31536000, ""},          // five digits do not fit
  };
  tavtest::FixedClock clock("JST-9");  // the time zone plays no part
  for (const Row &row : rows) {
    clock.SetSeconds(row.seconds);
    EXPECT_EQ(Year(), row.year) << row.seconds;
  }
}

}  // namespace
