// Values a test puts in place before a call, so that what the call leaves untouched shows.
#ifndef TESTS_SUPPORT_SENTINEL_H
#define TESTS_SUPPORT_SENTINEL_H

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tavutils.h"

namespace tavtest {

// A last-error code no service sets: a call that succeeds without setting the last error leaves it.
constexpr win::DWORD kSentinel = 0xDEADBEEF;

// The byte a buffer is filled with before a call writes into it: every byte still holding it is one the
// call did not write.
constexpr char kGuardByte = '#';

// Fills `buffer` with kGuardByte.
template <std::size_t N>
void FillWithGuard(char (&buffer)[N]) {
  std::memset(buffer, kGuardByte, N);
}

// A caller's path buffer of TAVUTILS_PATH_SIZE bytes holding `text` (cut to fit), filled with kGuardByte
// beyond it so that what a call writes shows, and followed by kGuardBytes more that no call may write.
struct PathBuffer {
  static constexpr std::size_t kGuardBytes = 16;
  explicit PathBuffer(const std::string &text = std::string()) {
    std::memset(bytes, kGuardByte, sizeof bytes);
    const std::size_t length = text.size() < TAVUTILS_PATH_SIZE ? text.size() : TAVUTILS_PATH_SIZE - 1;
    std::memcpy(bytes, text.data(), length);
    bytes[length] = '\0';
  }
  // The text in the buffer, up to its NUL or its end.
  std::string str() const { return std::string(bytes, strnlen(bytes, TAVUTILS_PATH_SIZE)); }
  // True when nothing was written past the buffer's TAVUTILS_PATH_SIZE bytes.
  bool GuardIntact() const {
    for (std::size_t i = TAVUTILS_PATH_SIZE; i < sizeof bytes; ++i)
      if (bytes[i] != kGuardByte) return false;
    return true;
  }
  char bytes[TAVUTILS_PATH_SIZE + kGuardBytes];
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_SENTINEL_H
