// GetErrorText against the system's own message texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/portable.h"
#include "tavutils.h"

namespace {

// An application code (bit 29 set): no system text exists for it.
constexpr uint32_t kNoText = 0x20000001;

// The system's text for `code` as FormatMessageA gives it, read here without the library.
std::string SystemText(win::DWORD code) {
  char *text = nullptr;
  const win::DWORD length = win::FormatMessageA(
      win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
      win::MAKELANGID(win::LANG_NEUTRAL, win::SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0, nullptr);
  std::string result = length && text ? std::string(text, length) : std::string();
  if (text) win::LocalFree(text);
  return result;
}

// The platform's documented English text of `code`. Wine's message tables word many of them
// differently ("Access denied." for 5), so under Wine only the agreement with the system's own text is
// checked.
void ExpectText(const std::string &actual, uint32_t code, const char *english) {
  EXPECT_EQ(actual, SystemText(code)) << code;
  SCOPED_TRACE(code);
  EXPECT_EQ_OR_WINE_DIVERGES(actual, std::string(english),
                             "Wine's system message texts are worded differently from the platform's "
                             "documented English ones");
}

TEST(GetErrorText, GivesTheSystemTextWithItsLineEnd) {
  const char *text = GetErrorText(5);
  ASSERT_NE(text, nullptr);
  ExpectText(text, 5, "Access is denied.\r\n");
  text = GetErrorText(1801);
  ASSERT_NE(text, nullptr);
  ExpectText(text, 1801, "The printer name is invalid.\r\n");
}

TEST(GetErrorText, SharesOneBufferThatTheNextCallOverwrites) {
  const char *first = GetErrorText(2);
  ASSERT_NE(first, nullptr);
  const std::string kept = first;
  const char *second = GetErrorText(1722);
  EXPECT_EQ(first, second);
  ExpectText(kept, 2, "The system cannot find the file specified.\r\n");
  ExpectText(first, 1722, "The RPC server is unavailable.\r\n");
}

TEST(GetErrorText, ZeroAndCodesWithoutATextLeaveTheBufferAlone) {
  const char *text = GetErrorText(5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(GetErrorText(0), nullptr);
  ExpectText(text, 5, "Access is denied.\r\n");
  EXPECT_EQ(GetErrorText(kNoText), nullptr);
  ExpectText(text, 5, "Access is denied.\r\n");
}

TEST(GetErrorText, GivesExactlyWhatTheSystemGives) {
  for (uint32_t code : {2u, 3u, 5u, 6u, 8u, 32u, 80u, 87u, 112u, 122u, 1722u, 1801u}) {
    const std::string expected = SystemText(code);
    ASSERT_FALSE(expected.empty()) << code;
    const char *text = GetErrorText(code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_EQ(std::string(text), expected) << code;
  }
}

}  // namespace
