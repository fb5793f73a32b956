// The four path-string editors against their rules, on any path and extension: ChangeExtension,
// ClearExtension, CutFileName, ClearFileName. Input: the path, a byte 0x00, the extension. A path of 256
// bytes or more arrives as a 256-byte buffer that holds no NUL at all.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "tavutils.h"

namespace {

constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

// The buffer as the caller passes it: exactly 256 bytes, the path and its NUL first, or no NUL at all.
std::unique_ptr<char[]> PathBuffer(const std::string &path) {
  std::unique_ptr<char[]> buffer(new char[kPath]);
  std::memset(buffer.get(), 0xA5, kPath);
  std::memcpy(buffer.get(), path.data(), std::min(path.size(), kPath));
  if (path.size() < kPath) buffer[path.size()] = '\0';
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = tavfuzz::Field(data, size, 0);
  const std::string extension = tavfuzz::Field(data, size, 1);
  const bool isPath = path.size() < kPath;
  const std::string before(PathBuffer(path).get(), kPath);

  {  // ChangeExtension: cut after the last dot at position 1 or later, append; too long: unchanged.
    auto buffer = PathBuffer(path);
    auto ext = tavfuzz::ExactBuffer(extension.size() + 1, extension);
    ChangeExtension(buffer.get(), ext.get());
    if (!isPath) {
      tavfuzz::Check(std::string(buffer.get(), kPath) == before, "ChangeExtension edits no path");
    } else {
      const std::size_t dot = path.size() > 1 ? path.find_last_of('.') : std::string::npos;
      const std::string kept = dot != std::string::npos && dot >= 1 ? path.substr(0, dot + 1) : path;
      const std::string expected = kept + extension;
      if (expected.size() < kPath)
        tavfuzz::Check(buffer.get() == expected, "ChangeExtension result");
      else
        tavfuzz::Check(std::string(buffer.get(), kPath) == before, "ChangeExtension refuses a long result");
    }
  }
  {  // ClearExtension: the path ends at its first dot.
    auto buffer = PathBuffer(path);
    ClearExtension(buffer.get());
    if (isPath) tavfuzz::Check(buffer.get() == path.substr(0, path.find('.')), "ClearExtension result");
  }
  {  // CutFileName: what follows the last backslash at position 1 or later, else the whole path.
    auto buffer = PathBuffer(path);
    auto name = tavfuzz::ExactBuffer(kPath, "");
    CutFileName(buffer.get(), name.get());
    if (isPath) {
      const std::size_t slash = path.find_last_of('\\');
      const std::string expected = slash != std::string::npos && slash >= 1 ? path.substr(slash + 1) : path;
      tavfuzz::Check(name.get() == expected, "CutFileName result");
    } else {
      tavfuzz::Check(name[0] == '\0', "CutFileName of no path");
    }
  }
  {  // ClearFileName: the path ends at its last backslash (position 0 counts); none: unchanged.
    auto buffer = PathBuffer(path);
    ClearFileName(buffer.get());
    if (isPath) {
      const std::size_t slash = path.find_last_of('\\');
      tavfuzz::Check(buffer.get() == (slash == std::string::npos ? path : path.substr(0, slash)),
                     "ClearFileName result");
    }
  }
  return 0;
}
