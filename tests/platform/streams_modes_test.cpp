// fopen's refusals of what is no open at all: an unknown mode, a null name or mode. The platform's runtime
// sends these to its invalid-parameter handler, so the checks run over the POSIX layer only.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32.h"
#include "support/sandbox.h"

namespace {

TEST(StreamModes, WhatIsNoModeIsRefusedWithEinvalAlone) {
  tavtest::Sandbox sandbox;
  sandbox.MapDrive('d', sandbox.MakeDir("d"));
  for (const char *mode : {"rw", "rtb", "r++", "", "x", "R", "wx", "a+bt"}) {
    errno = 0;
    win::SetLastError(0xDEADBEEF);
    EXPECT_EQ(win::fopen("D:\\x.txt", mode), nullptr) << mode;
    EXPECT_EQ(errno, EINVAL) << mode;
    EXPECT_EQ(win::GetLastError(), 0xDEADBEEFu) << mode;  // no system call was made
  }
  EXPECT_EQ(win::fopen(nullptr, "r"), nullptr);
  EXPECT_EQ(win::fopen("D:\\x.txt", nullptr), nullptr);
  // Nothing was created on the way.
  EXPECT_EQ(win::fopen("D:\\x.txt", "r"), nullptr);
  for (const char *mode : {"r+b", "rb+", "w+t", "wt+", "at"}) {
    std::FILE *f = win::fopen("D:\\x.txt", mode[0] == 'r' ? "w" : mode);
    ASSERT_NE(f, nullptr) << mode;
    win::fclose(f);
    f = win::fopen("D:\\x.txt", mode);
    EXPECT_NE(f, nullptr) << mode;
    if (f) win::fclose(f);
  }
}

}  // namespace
