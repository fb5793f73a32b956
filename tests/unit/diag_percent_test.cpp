// CalcPercent: double-precision division, then the multiplication by 100, then truncation.
#include <gtest/gtest.h>

#include <climits>

#include "support/portable.h"
#include "tavutils.h"

namespace {

// Runs CalcPercent over a table of totals and parts, zero, negative and extreme values included,
// and prints the pair when a result differs.
struct PercentRow {
  int total;
  int part;
  int expected;
};

TEST(CalcPercent, DividesFirstAndTruncatesTowardZero) {
  // As a double 29 / 100 lies just under 0.29, so times 100 it truncates to 28; multiplying first
  // would give 29. Results beyond int expect the nearest limit: 21474837 * 100 is 2147483700,
  // above INT_MAX.
  const PercentRow rows[] = {
      {100, 29, 28},
      {100, 57, 56},
      {100, 58, 57},
      {100, 7, 7},
      {100, 14, 14},
      {100, 28, 28},
      {100, 50, 50},
      {100, 56, 56},
      {100, 100, 100},
      {3, 1, 33},
      {3, 2, 66},
      {1000, 1, 0},
      {100, -29, -28},
      {-100, 29, -28},
      {-100, -29, 28},
      {200, 3, 1},
      {0, 5, 0},
      {0, 0, 0},
      {0, INT_MIN, 0},
      {INT_MAX, INT_MAX, 100},
      {INT_MIN, INT_MIN, 100},
      {1, 21474836, 2147483600},
      {1, -21474836, -2147483600},
      {1, 21474837, INT_MAX},
      {1, -21474837, INT_MIN},
      {1, INT_MAX, INT_MAX},
      {1, INT_MIN, INT_MIN},
      {-1, INT_MIN, INT_MAX},
      {INT_MAX, 1, 0},
  };
  for (const PercentRow &row : rows)
    EXPECT_EQ(CalcPercent(row.total, row.part), row.expected) << row.total << ", " << row.part;
}

}  // namespace
