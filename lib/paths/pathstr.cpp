// The four path-string editors: ChangeExtension, ClearExtension, CutFileName, ClearFileName.
//
// They look only at the bytes "." and "\", allocate nothing and report nothing. Each one follows its own
// rule for which dot or backslash counts (position 0 counts for some and not for others); callers build
// log-file, profile and location names on exactly these rules.
#include <cstring>

#include "common/bounded.h"
#include "tavutils.h"

namespace {

constexpr char kDot = '.';
constexpr char kBackslash = '\\';

}  // namespace

extern "C" void ChangeExtension(char *path, const char *extension) {
  if (!path || !extension) return;
  const std::size_t length = tav::BoundedLength(path, tav::kPathSize);
  if (length == tav::kPathSize) return;
  // Positions length - 1 down to 1: a dot in the first character is never found.
  std::size_t keep = length;
  for (std::size_t i = length; i-- > 1;) {
    if (path[i] == kDot) {
      keep = i + 1;
      break;
    }
  }
  // A result of 256 bytes or more is refused whole: the path stays as it was.
  const std::size_t extensionLength = tav::BoundedLength(extension, tav::kPathSize);
  if (keep + extensionLength >= tav::kPathSize) return;
  std::memmove(path + keep, extension, extensionLength);
  path[keep + extensionLength] = '\0';
}

extern "C" void ClearExtension(char *path) {
  if (!path) return;
  const std::size_t length = tav::BoundedLength(path, tav::kPathSize);
  for (std::size_t i = 0; i < length; ++i)
    if (path[i] == kDot) path[i] = '\0';
}

extern "C" void CutFileName(const char *path, char *name) {
  if (!path || !name) return;
  const std::size_t length = tav::BoundedLength(path, tav::kPathSize);
  // A path that holds no string within its 256 bytes has no name to give.
  if (length == tav::kPathSize) {
    name[0] = '\0';
    return;
  }
  // 0 stands for "none found", so a backslash at position 0 does not count.
  std::size_t last = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (path[i] == kBackslash) last = i;
  const std::size_t from = last > 0 ? last + 1 : 0;
  tav::BoundedCopy(name, tav::kPathSize, std::string_view(path + from, length - from));
}

extern "C" void ClearFileName(char *path) {
  if (!path) return;
  const std::size_t length = tav::BoundedLength(path, tav::kPathSize);
  // Position 0 counts here; with no backslash at all the path stays as it is.
  for (std::size_t i = length; i-- > 0;) {
    if (path[i] == kBackslash) {
      path[i] = '\0';
      return;
    }
  }
}
