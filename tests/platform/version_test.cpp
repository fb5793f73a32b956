// GetVersionExA: the two record sizes, the NT-family report, and the hook that reports other systems.
#include <gtest/gtest.h>

#include <cstring>

#include "system/hooks.h"
#include "platform/win32.h"

namespace {

TEST(GetVersionEx, ReportsAnNTFamilySystemInTheShortRecord) {
  win::OSVERSIONINFOA info;
  // A field the call fails to fill keeps 0xAB in its bytes and misses the values expected below.
  std::memset(&info, 0xAB, sizeof info);
  // Five 4-byte fields and the 128 characters of szCSDVersion make 148 bytes.
  info.dwOSVersionInfoSize = 148;
  ASSERT_NE(win::GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
  EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.dwBuildNumber, 9200u);
  EXPECT_STREQ(info.szCSDVersion, "");
}

TEST(GetVersionEx, FillsTheExtendedRecord) {
  win::OSVERSIONINFOEXA info;
  std::memset(&info, 0xAB, sizeof info);
  // The extended record adds three 2-byte and two 1-byte fields to the short one: 148 + 6 + 2 =
  // 156.
  info.dwOSVersionInfoSize = 156;
  ASSERT_NE(win::GetVersionExA(reinterpret_cast<win::LPOSVERSIONINFOA>(&info)), 0);
  EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.wServicePackMajor, 0);
  EXPECT_EQ(info.wServicePackMinor, 0);
  EXPECT_EQ(info.wProductType, win::VER_NT_WORKSTATION);
}

TEST(GetVersionEx, AnyOtherSizeFailsAndLeavesTheRecord) {
  // The sizes beside 148 and 156 show that the match is exact, not a minimum or a range.
  for (win::DWORD size : {0u, 147u, 149u, 155u, 157u, 284u}) {
    win::OSVERSIONINFOEXA info;
    std::memset(&info, 0xAB, sizeof info);
    info.dwOSVersionInfoSize = size;
    win::SetLastError(0);
    EXPECT_EQ(win::GetVersionExA(reinterpret_cast<win::LPOSVERSIONINFOA>(&info)), 0) << size;
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER) << size;
    // The fill pattern is still there, so the refusal came before this field was written.
    EXPECT_EQ(info.dwPlatformId, 0xABABABABu) << size;
  }
}

TEST(GetVersionEx, TheHookReportsAnotherSystemAndCountsQueries) {
  win::posix::VersionReport windows95;
  windows95.platformId = win::VER_PLATFORM_WIN32_WINDOWS;
  windows95.majorVersion = 4;
  windows95.minorVersion = 0;
  windows95.buildNumber = 950;
  // Makes the query with the extended record fail while the short one still succeeds.
  windows95.refusedSize = 156;
  win::posix::SetVersionReport(windows95);
  // The counter may already stand above zero, so only its growth is checked.
  const unsigned long before = win::posix::VersionQueries();
  win::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_NE(win::GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(info.dwBuildNumber, 950u);
  win::OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  EXPECT_EQ(win::GetVersionExA(reinterpret_cast<win::LPOSVERSIONINFOA>(&ex)), 0);
  // The refused query counts as well as the answered one.
  EXPECT_EQ(win::posix::VersionQueries(), before + 2);
  // Ends the override; the query after it must report the NT family again.
  win::posix::UseHostVersionReport();
  ASSERT_NE(win::GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
}

}  // namespace
