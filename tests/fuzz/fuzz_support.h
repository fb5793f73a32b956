// What the fuzz targets share: a private emulated installation for the whole run, and buffers whose
// every byte beyond the named size is outside the allocation, so that AddressSanitizer stops the run at
// the first byte written or read past the end.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavfuzz {

// The host folder of drive D:, created with a fresh TAVUTILS_PREFIX on the first call and removed with
// it when the run ends. The prefix has drives C: and D: only (no Z: for the host's root), and D:\ is
// the current directory.
const std::string &DriveD();

// Writes `content` to the host file `hostPath`, replacing it.
void WriteHostFile(const std::string &hostPath, const std::string &content);

// A heap buffer of exactly `size` bytes holding `text` (cut to size - 1) and a NUL; the bytes after the
// NUL hold 0xA5.
std::unique_ptr<char[]> ExactBuffer(std::size_t size, const std::string &text);

// Stops the run with a message when `condition` is false: a broken promise is a finding like a crash.
void Check(bool condition, const char *what);

// Field `index` (from 0) of fuzz input split at each byte 0x00; empty when the input has fewer fields.
std::string Field(const std::uint8_t *data, std::size_t size, int index);

}  // namespace tavfuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H
