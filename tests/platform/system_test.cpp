// GetModuleFileNameA, GetSystemDirectoryA and lstrcmpiA.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Checks three calls that hand back or compare strings: the program's own path, the system
// directory and the comparison without case. The path tests derive the expected name from the
// host's link to the running executable and rewrite it for the drive the sandbox maps. Buffers are
// filled with '#' beforehand where a test must see which bytes were left alone. The two size rules
// differ: a module name that does not fit is cut short, while a system directory that does not fit
// is not written at all.
std::string Executable() {
  return fs::read_symlink("/proc/self/exe").string();
}

TEST(ModuleFileName, IsTheExecutableOnTheMostSpecificDrive) {
  tavtest::Sandbox sandbox;
  char buf[win::MAX_PATH];
  win::DWORD n = win::GetModuleFileNameA(nullptr, buf, sizeof buf);
  // Drive Z stands for the host's root, so the whole host path follows it, with its slashes turned
  // round.
  std::string expected = "Z:" + Executable();
  for (char &c : expected)
    if (c == '/') c = '\\';
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::string(buf), expected);

  // With a drive mapped onto the program's folder, the program is in that drive's root.
  sandbox.MapDrive('p', fs::path(Executable()).parent_path().string());
  // Z still covers the file, but P maps a folder nearer to it and wins.
  n = win::GetModuleFileNameA(nullptr, buf, sizeof buf);
  const std::string inRoot = "P:\\" + fs::path(Executable()).filename().string();
  ASSERT_EQ(n, inRoot.size());
  EXPECT_EQ(std::string(buf), inRoot);
}

TEST(ModuleFileName, ShortBuffersGetTheTruncationRule) {
  tavtest::Sandbox sandbox;
  sandbox.MapDrive('p', fs::path(Executable()).parent_path().string());
  char full[win::MAX_PATH];
  const win::DWORD length = win::GetModuleFileNameA(nullptr, full, sizeof full);
  ASSERT_GT(length, 4u);
  // Sizes on both sides of the limit: length + 1 just holds the name and its terminator, length is
  // one short, and 1 has room for the terminator alone.
  for (win::DWORD size : {length + 2, length + 1, length, 1u}) {
    char buf[win::MAX_PATH];
    std::memset(buf, '#', sizeof buf);
    win::SetLastError(0);
    const win::DWORD n = win::GetModuleFileNameA(nullptr, buf, size);
    if (size > length) {
      EXPECT_EQ(n, length) << size;
      EXPECT_STREQ(buf, full) << size;
      EXPECT_EQ(win::GetLastError(), 0u) << size;
    } else {
      // A cut name returns the buffer size, not the length needed, so n == size is the sign of
      // truncation.
      EXPECT_EQ(n, size) << size;
      // One byte goes to the terminator, so size 1 gives an empty string.
      EXPECT_EQ(std::string(buf), std::string(full, size - 1)) << size;
      EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER) << size;
    }
    EXPECT_EQ(buf[size], '#') << "nothing past the buffer";
  }
  win::SetLastError(0);
  // With no room even for a terminator, the result is 0.
  EXPECT_EQ(win::GetModuleFileNameA(nullptr, full, 0), 0u);
  EXPECT_EQ(win::GetModuleFileNameA(reinterpret_cast<win::HMODULE>(0x1000), full, sizeof full), 0u);
  EXPECT_NE(win::GetLastError(), 0u);
}

TEST(SystemDirectory, ReturnsItsLengthOrTheSizeNeeded) {
  tavtest::Sandbox sandbox;
  const std::string expected = "C:\\WINDOWS\\system32";
  // The path has 19 characters and needs 20 bytes with its terminator. Size 20 is the smallest
  // that fits and 19 the largest that does not.
  for (win::UINT size : {256u, 20u, 19u, 0u}) {
    char buf[256];
    std::memset(buf, '#', sizeof buf);
    const win::UINT n = win::GetSystemDirectoryA(buf, size);
    if (size >= 20) {
      // Success returns the length without the terminator; failure returns the size with it, so a
      // result below `size` means the path was written.
      EXPECT_EQ(n, 19u) << size;
      EXPECT_EQ(std::string(buf), expected) << size;
    } else {
      EXPECT_EQ(n, 20u) << size;
      EXPECT_EQ(buf[0], '#') << "untouched when it does not fit";
    }
  }
  EXPECT_EQ(win::GetSystemDirectoryA(nullptr, 0), 20u);
  // The directory reported must also exist behind drive C, not just be a name.
  EXPECT_TRUE(fs::is_directory(sandbox.Prefix() + "/drive_c/WINDOWS/system32"));
}

TEST(CaseInsensitiveCompare, FoldsCaseAndSortsWords) {
  struct Row {
    const char *a, *b;
    int sign;
  } rows[] = {
      {"D:\\Tools", "d:\\tools", 0},
      {"D:\\Tools", "D:\\Tools\\", -1},
      {"abc", "ABD", -1},
      {"b", "A", 1},
      {"", "", 0},
      {"", "a", -1},
      {"coop", "co-op", 1},
      {"co-op", "cop", -1},
      {"it's", "its", -1},
      {"Z", "a-", 1},
  };
  for (const Row &row : rows) {
    const int r = win::lstrcmpiA(row.a, row.b);
    // Only the sign is compared, reduced to -1, 0 or 1, as the size of the result carries no
    // meaning.
    EXPECT_EQ((r > 0) - (r < 0), row.sign) << row.a << " vs " << row.b;
    // Swapping the operands must reverse the sign, or a sort using the function would be
    // inconsistent.
    const int back = win::lstrcmpiA(row.b, row.a);
    EXPECT_EQ((back > 0) - (back < 0), -row.sign) << row.b << " vs " << row.a;
  }
  // Null equals null and sorts before the empty string.
  EXPECT_EQ(win::lstrcmpiA(nullptr, nullptr), 0);
  EXPECT_LT(win::lstrcmpiA(nullptr, ""), 0);
}

// Non-ASCII letters fold too, in UTF-8, by fixed tables: the process's locale changes nothing, and a
// byte that is no part of a valid sequence is compared as the byte it is.
TEST(CaseInsensitiveCompare, FoldsUtf8WhateverTheProcessLocale) {
  struct Row {
    const char *a, *b;
    int sign;
  } rows[] = {
      {"\xC3\x84pfel", "\xC3\xA4PFEL", 0},           // Äpfel, äPFEL
      {"\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\x91", 0},  // Σα, σΑ
      {"\xC4pfel", "\xE4PFEL", -1},                  // bytes of no valid sequence: themselves
      {"a\xFF", "A\xFF", 0},
      {"\xC3\x84", "\xC3", 1},                       // a sequence cut short is a byte of its own
      {"\xC3\xA4", "\xC3\xA5", -1},
  };
  // A locale that is not installed makes setlocale fail and leave the current one in force, so the
  // rows hold either way. Turkish is listed because its case rules for the letter i differ.
  for (const char *locale : {"C", "C.UTF-8", "tr_TR.UTF-8", "POSIX"}) {
    std::setlocale(LC_ALL, locale);
    for (const Row &row : rows) {
      const int r = win::lstrcmpiA(row.a, row.b);
      EXPECT_EQ((r > 0) - (r < 0), row.sign) << row.a << " vs " << row.b << " in " << locale;
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
