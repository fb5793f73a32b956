// What a text-mode read delivers from the bytes on disk: CR LF becomes LF, a lone CR stays, and a byte
// 0x1A ends the data.
#ifndef TESTS_FUZZ_TEXT_MODEL_H
#define TESTS_FUZZ_TEXT_MODEL_H

#include <string>

namespace tavfuzz {

inline std::string TextModeRead(const std::string &disk) {
  std::string out;
  for (std::size_t i = 0; i < disk.size(); ++i) {
    if (disk[i] == '\x1a') break;
    if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
    out += disk[i];
  }
  return out;
}

}  // namespace tavfuzz

#endif  // TESTS_FUZZ_TEXT_MODEL_H
