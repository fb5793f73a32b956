// Path buffers as the file operations read them.
#ifndef LIB_FILES_PATHBUFFER_H
#define LIB_FILES_PATHBUFFER_H

#include <cstddef>
#include <cstring>

#include "tavutils.h"

namespace tav {

constexpr std::size_t kPathSize = TAVUTILS_PATH_SIZE;

// The length of a string read as a path buffer: at most kPathSize bytes are looked at, and kPathSize
// means there is no NUL within them (no path buffer holds such a string).
inline std::size_t PathLength(const char *path) {
  const void *end = std::memchr(path, '\0', kPathSize);
  return end ? static_cast<std::size_t>(static_cast<const char *>(end) - path) : kPathSize;
}

}  // namespace tav

#endif  // LIB_FILES_PATHBUFFER_H
