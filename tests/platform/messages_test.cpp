// FormatMessageA's system texts and buffers, and LocalFree: portable, so that the platform's own table is
// the oracle of the layer's.
#include "support/portable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/sentinel.h"

namespace {

using tavtest::kSentinel;
// Under Wine the texts are Wine's own ("Access denied." for 5): the platform's table is the oracle.
constexpr char kWineTexts[] = "Wine's message table has texts of its own; these are the platform's";
// With the allocate flag, FormatMessageA takes the address of a pointer in place of a buffer and
// stores its own allocation there, which the caller must hand back to LocalFree.
constexpr win::DWORD kAllocateFromSystem =
    win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_SYSTEM;

// What one call gave. The receiver owns `text` and frees it with LocalFree; after a failure it is
// expected to be null and `length` 0.
struct Allocated {
  win::DWORD length = 0;
  char *text = nullptr;
  win::DWORD lastError = 0;
};

// Makes one call and records its outcome. `flags` must include FORMAT_MESSAGE_ALLOCATE_BUFFER,
// because the buffer argument is the address of `a.text`: without the flag the message itself
// would be written over the pointer. No insert arguments are passed, so a text with inserts needs
// FORMAT_MESSAGE_IGNORE_INSERTS as well.
Allocated Request(win::DWORD code, win::DWORD flags = kAllocateFromSystem, win::DWORD language = 0x0400,
                  win::DWORD minimum = 0) {
  Allocated a;
  a.text = reinterpret_cast<char *>(1);  // must be replaced, by a text or by null
  // A known value beforehand lets a test tell a last error left alone from one the call set.
  win::SetLastError(kSentinel);
  a.length = win::FormatMessageA(flags, nullptr, code, language, reinterpret_cast<char *>(&a.text), minimum,
                                 nullptr);
  // Taken straight after the call, so that the frees and checks a test makes later cannot change
  // what it compares.
  a.lastError = win::GetLastError();
  return a;
}

// One expected text. The length leaves out the NUL: "Access is denied." has 17 characters, and CR
// LF makes 19.
struct TextRow {
  win::DWORD code;
  const char *text;
  win::DWORD length;  // with the closing CR LF
};

TEST(FormatMessage, SystemTextsEndWithCrLfAndCountIt) {
  const TextRow rows[] = {
      {0, "The operation completed successfully.\r\n", 39},
      {2, "The system cannot find the file specified.\r\n", 44},
      {3, "The system cannot find the path specified.\r\n", 44},
      {5, "Access is denied.\r\n", 19},
      {6, "The handle is invalid.\r\n", 24},
      {18, "There are no more files.\r\n", 26},
      {32, "The process cannot access the file because it is being used by another process.\r\n", 81},
      {80, "The file exists.\r\n", 18},
      {87, "The parameter is incorrect.\r\n", 29},
      {122, "The data area passed to a system call is too small.\r\n", 53},
      {123, "The filename, directory name, or volume label syntax is incorrect.\r\n", 68},
      {183, "Cannot create a file when that file already exists.\r\n", 53},
      {1168, "Element not found.\r\n", 20},
      {1223, "The operation was canceled by the user.\r\n", 41},
      {1717, "The interface is unknown.\r\n", 27},
      {1722, "The RPC server is unavailable.\r\n", 32},
      {1801, "The printer name is invalid.\r\n", 30},
      {1804, "The specified datatype is invalid.\r\n", 36},
  };
  for (const TextRow &row : rows) {
    Allocated a = Request(row.code);
    // An assertion, not an expectation: the lines below read through the pointer, and a null would
    // crash the whole run.
    ASSERT_NE(a.text, nullptr) << row.code;
    EXPECT_EQ(a.length, std::strlen(a.text)) << row.code;
    // Takes the last two characters: for a length of 19 the tail starts at index 17. A length
    // below 2 would wrap around, being unsigned, and make substr throw.
    EXPECT_EQ(std::string(a.text).substr(a.length - 2), "\r\n") << row.code;
    if (row.code == 1168) {  // the one text Wine's table shares with the platform's
      EXPECT_EQ(a.length, row.length);
      EXPECT_STREQ(a.text, row.text);
    } else {
      EXPECT_EQ_OR_WINE_DIVERGES(a.length, row.length, kWineTexts);
      EXPECT_EQ_OR_WINE_DIVERGES(std::string(a.text), std::string(row.text), kWineTexts);
    }
    EXPECT_EQ(a.lastError, kSentinel) << "success leaves the last error alone, code " << row.code;
    // LocalFree returns null when it has freed the block, so this both releases the text and
    // checks that it was a block LocalFree accepts.
    EXPECT_EQ(win::LocalFree(a.text), nullptr);
  }
}

TEST(FormatMessage, EveryCodeTheLayerNamesHasAText) {
  const win::DWORD codes[] = {
      win::ERROR_FILE_NOT_FOUND,
      win::ERROR_PATH_NOT_FOUND,
      win::ERROR_TOO_MANY_OPEN_FILES,
      win::ERROR_ACCESS_DENIED,
      win::ERROR_INVALID_HANDLE,
      win::ERROR_NOT_ENOUGH_MEMORY,
      win::ERROR_INVALID_DATA,
      win::ERROR_OUTOFMEMORY,
      win::ERROR_INVALID_DRIVE,
      win::ERROR_NO_MORE_FILES,
      win::ERROR_WRITE_FAULT,
      win::ERROR_READ_FAULT,
      win::ERROR_SHARING_VIOLATION,
      win::ERROR_HANDLE_EOF,
      win::ERROR_HANDLE_DISK_FULL,
      win::ERROR_NOT_SUPPORTED,
      win::ERROR_FILE_EXISTS,
      win::ERROR_INVALID_PARAMETER,
      win::ERROR_DISK_FULL,
      win::ERROR_INSUFFICIENT_BUFFER,
      win::ERROR_INVALID_NAME,
      win::ERROR_INVALID_LEVEL,
      win::ERROR_NEGATIVE_SEEK,
      win::ERROR_DIR_NOT_EMPTY,
      win::ERROR_ALREADY_EXISTS,
      win::ERROR_FILENAME_EXCED_RANGE,
      win::ERROR_MORE_DATA,
      win::ERROR_DIRECTORY,
      win::ERROR_MR_MID_NOT_FOUND,
      win::ERROR_CANT_RESOLVE_FILENAME,
      win::ERROR_NOT_FOUND,
      win::ERROR_CANCELLED,
      win::ERROR_TIMEOUT,
      win::RPC_S_UNKNOWN_IF,
      win::RPC_S_SERVER_UNAVAILABLE,
      win::ERROR_INVALID_PRINTER_NAME,
      win::ERROR_INVALID_DATATYPE,
      win::ERROR_RESOURCE_LANG_NOT_FOUND,
  };
  for (win::DWORD code : codes) {
    // Some texts hold inserts, such as the %1 and %2 of ERROR_MR_MID_NOT_FOUND. Without the ignore
    // flag such a code would fail for want of arguments although its text exists.
    Allocated a = Request(code, kAllocateFromSystem | win::FORMAT_MESSAGE_IGNORE_INSERTS);
    ASSERT_NE(a.text, nullptr) << code;
    // More than the two characters of CR LF, so an entry with an empty message does not pass.
    EXPECT_GT(a.length, 2u) << code;
    EXPECT_EQ(std::string(a.text).substr(a.length - 2), "\r\n") << code;
    win::LocalFree(a.text);
  }
}

TEST(FormatMessage, ACodeWithoutATextFailsWith317) {
  for (win::DWORD code : {win::DWORD{0x20000001}, win::DWORD{99999}, win::DWORD{0xFFFFFFFF}}) {
    Allocated a = Request(code);
    EXPECT_EQ(a.length, 0u) << code;
    // Null here shows that the call cleared the pointer even though it failed, since Request had
    // set it to 1.
    EXPECT_EQ(a.text, nullptr) << code;
    EXPECT_EQ(a.lastError, win::ERROR_MR_MID_NOT_FOUND) << code;
  }
}

TEST(FormatMessage, LanguagesOtherThanEnglishAreNotFound) {
  for (win::DWORD language :
       {0x0000u, 0x0400u, 0x0800u, 0x0409u, 0x0809u}) {  // neutral, user, system, English
    Allocated a = Request(5, kAllocateFromSystem, language);
    EXPECT_NE(a.text, nullptr) << language;
    // Needs no null check: LocalFree accepts null, so a failed expectation above does not stop the
    // loop.
    win::LocalFree(a.text);
  }
  Allocated german = Request(5, kAllocateFromSystem, 0x0407);
  constexpr char kWineFallsBack[] =
      "Wine gives its English text for a language it has no table of; the platform fails with 15100";
  EXPECT_EQ_OR_WINE_DIVERGES(german.length, 0u, kWineFallsBack);
  EXPECT_OR_WINE_DIVERGES(german.text == nullptr, kWineFallsBack);
  EXPECT_EQ_OR_WINE_DIVERGES(german.lastError, win::ERROR_RESOURCE_LANG_NOT_FOUND, kWineFallsBack);
  // There is something to free only where the call fell back to another language's text.
  if (german.text) win::LocalFree(german.text);
}

TEST(FormatMessage, AWidthInTheFlagsDropsTheLineEnd) {
  // The mask sets all the width bits, which asks for the text without its own line breaks: the 19
  // characters of code 5 become 17.
  Allocated a = Request(5, kAllocateFromSystem | win::FORMAT_MESSAGE_MAX_WIDTH_MASK);
  ASSERT_NE(a.text, nullptr);
  EXPECT_EQ(std::string(a.text).find('\n'), std::string::npos);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(a.text), std::string("Access is denied."), kWineTexts);
  EXPECT_EQ_OR_WINE_DIVERGES(a.length, 17u, kWineTexts);
  win::LocalFree(a.text);
}

TEST(FormatMessage, InsertsNeedArgumentsUnlessIgnored) {
  Allocated ignored = Request(317, kAllocateFromSystem | win::FORMAT_MESSAGE_IGNORE_INSERTS);
  ASSERT_NE(ignored.text, nullptr);
  EXPECT_NE(std::string(ignored.text).find("0x%1"), std::string::npos);
  EXPECT_EQ_OR_WINE_DIVERGES(
      std::string(ignored.text),
      std::string("The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"),
      kWineTexts);
  win::LocalFree(ignored.text);

  // The same code without the ignore flag: the inserts now need values, and the null argument list
  // must make the call fail, not be read.
  Allocated missing = Request(317);
  EXPECT_EQ(missing.length, 0u);
  EXPECT_EQ(missing.text, nullptr);
  EXPECT_EQ(missing.lastError, win::ERROR_INVALID_PARAMETER);

  // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last parameter points to an array of pointer-sized
  // values, not to a va_list, hence the cast in the call. %1 takes element 0, "1F", and %2 element
  // 1, "System".
  win::DWORD_PTR arguments[] = {reinterpret_cast<win::DWORD_PTR>("1F"),
                                reinterpret_cast<win::DWORD_PTR>("System")};
  char *text = nullptr;
  // Called directly because Request has no way to pass arguments.
  win::DWORD n =
      win::FormatMessageA(kAllocateFromSystem | win::FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, 317, 0,
                          reinterpret_cast<char *>(&text), 0, reinterpret_cast<va_list *>(arguments));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("0x1F"), std::string::npos);
  EXPECT_EQ_OR_WINE_DIVERGES(
      std::string(text),
      std::string("The system cannot find message text for message number 0x1F in the message file for System.\r\n"),
      kWineTexts);
  EXPECT_EQ(n, std::strlen(text));
  win::LocalFree(text);
}

TEST(FormatMessage, ACallersBufferMustHoldTheTextAndItsNul) {
  // The text's length and its NUL fit; one byte less does not. ("Access is denied.\r\n" is 19
  // characters: 20 bytes fit, 19 do not.)
  Allocated whole = Request(5);
  // The text is first fetched through an allocation, so the sizes below follow the host's own
  // table and the limit is tested exactly whatever its wording.
  ASSERT_NE(whole.text, nullptr);
  const std::string text = whole.text;
  win::LocalFree(whole.text);
  EXPECT_EQ_OR_WINE_DIVERGES(text, std::string("Access is denied.\r\n"), kWineTexts);
  const win::DWORD fits = static_cast<win::DWORD>(text.size() + 1);
  // For a text of 19 characters `fits` is 20, so the sizes tried are 64, 20 and 19: ample, exact
  // and one short.
  for (win::DWORD size : {win::DWORD{64}, fits, fits - 1}) {
    char buffer[64];
    tavtest::FillWithGuard(buffer);
    win::SetLastError(kSentinel);
    win::DWORD n = win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, size, nullptr);
    if (size >= fits) {
      EXPECT_EQ(n, text.size()) << size;
      EXPECT_EQ(std::string(buffer), text) << size;
      // The byte after the NUL keeps its guard value, even when the size given would allow writing
      // there.
      EXPECT_EQ(buffer[fits], tavtest::kGuardByte) << size;
    } else {
      EXPECT_EQ(n, 0u) << size;
      EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER) << size;
      // A refused call leaves no truncated text behind: the first byte is still the guard.
      EXPECT_EQ(buffer[0], tavtest::kGuardByte) << size;
    }
  }
}

TEST(FormatMessage, AnAllocatedBufferHasAtLeastTheMinimumSize) {
  // When the function allocates, the size parameter is a minimum, not a limit: 4096 is asked for
  // where 20 bytes would do, and the reported length still counts only the text.
  Allocated a = Request(5, kAllocateFromSystem, 0x0400, 4096);
  ASSERT_NE(a.text, nullptr);
  EXPECT_EQ(a.length, std::strlen(a.text));
  EXPECT_EQ_OR_WINE_DIVERGES(a.length, 19u, kWineTexts);
  a.text[4095] = 'x';  // within the buffer: the sanitizer build would catch a smaller one
  win::LocalFree(a.text);
}

TEST(FormatMessage, OnlyTheSystemTableIsASource) {
  // The platform documents no null source for a text of the caller's: the layer, which has no other
  // source than its table, refuses the call.
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the layer's choice";
  // The text would have to come from the source pointer, which Request passes as null.
  Allocated a = Request(5, win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_STRING);
  EXPECT_EQ(a.length, 0u);
  EXPECT_EQ(a.lastError, win::ERROR_INVALID_PARAMETER);
}

// Cleanup code may therefore free a pointer that a failed call left null.
TEST(LocalFree, NullIsAcceptedAndGivesNull) {
  EXPECT_EQ(win::LocalFree(nullptr), nullptr);
}

}  // namespace
