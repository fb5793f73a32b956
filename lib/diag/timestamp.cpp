// Date stamps and percentages: GetTimeStamp, GetYear and CalcPercent.
#include <climits>
#include <cstdio>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

// Length of a 365-day year in seconds; leap days are not counted, so GetYear runs ahead of the calendar.
constexpr win::time_t kSecondsPerYear = 31536000;
// The largest year written with four digits; the callers' buffers hold no more.
constexpr long long kLastFourDigitYear = 9999;

enum class Form { kDayMonthYear, kDayMonth, kMonthYear, kYear, kNone };

// Format names compare as whole strings, the case of letters ignored, as the platform compares names.
Form FormOf(const char *name) {
  if (!name) return Form::kNone;
  if (win::lstrcmpiA(name, "dmy") == 0) return Form::kDayMonthYear;
  if (win::lstrcmpiA(name, "dm") == 0) return Form::kDayMonth;
  if (win::lstrcmpiA(name, "my") == 0) return Form::kMonthYear;
  if (win::lstrcmpiA(name, "y") == 0) return Form::kYear;
  return Form::kNone;
}

// A day or month: two digits, a leading "0" below 10.
char *PutTwoDigits(char *p, unsigned value) {
  *p++ = static_cast<char>('0' + value / 10 % 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

// A year of 1 to 9999 in plain decimal, without leading zeros.
char *PutYear(char *p, unsigned value) {
  char digits[4];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 4);
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace

extern "C" void GetTimeStamp(char *stamp, const char *format) {
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  const Form form = FormOf(format);
  if (!stamp || form == Form::kNone) return;
  if (now.wYear < 1 || now.wYear > kLastFourDigitYear) {
    stamp[0] = '\0';
    return;
  }
  // At most "DD.MM.YYYY" and the NUL: 11 bytes, the least a caller supplies.
  char *p = stamp;
  switch (form) {
    case Form::kDayMonthYear:
      p = PutTwoDigits(p, now.wDay);
      *p++ = '.';
      p = PutTwoDigits(p, now.wMonth);
      *p++ = '.';
      p = PutYear(p, now.wYear);
      break;
    case Form::kDayMonth:
      p = PutTwoDigits(p, now.wDay);
      *p++ = '.';
      p = PutTwoDigits(p, now.wMonth);
      break;
    case Form::kMonthYear:
      p = PutTwoDigits(p, now.wMonth);
      *p++ = '.';
      p = PutYear(p, now.wYear);
      break;
    case Form::kYear:
      p = PutYear(p, now.wYear);
      break;
    case Form::kNone:
      break;
  }
  *p = '\0';
}

extern "C" void GetYear(char *year) {
  if (!year) return;
  // The 64-bit calendar time carries the formula past January 2038.
  const long long value = static_cast<long long>(win::time(nullptr) / kSecondsPerYear) + 1970;
  if (value < 0 || value > kLastFourDigitYear) {
    year[0] = '\0';
    return;
  }
  constexpr std::size_t kYearSize = 5;
  std::snprintf(year, kYearSize, "%lld", value);
}

extern "C" int CalcPercent(int total, int part) {
  if (total == 0) return 0;
  // Division first, then the multiplication, each rounded to double: 29 of 100 gives 28.999999999999996.
  const double quotient = static_cast<double>(part) / static_cast<double>(total);
  const double product = quotient * 100.0;
  // Truncation toward zero; what lies beyond int saturates instead of being undefined.
  if (product >= 2147483648.0) return INT_MAX;
  if (product <= -2147483649.0) return INT_MIN;
  return static_cast<int>(product);
}
