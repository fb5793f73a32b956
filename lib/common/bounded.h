// Bounded copies into fixed buffers: the library's one way to write a string into a path buffer or any
// other buffer of a named size. A string that does not fit whole is refused, never cut: a cut name would
// name another file.
#ifndef LIB_COMMON_BOUNDED_H
#define LIB_COMMON_BOUNDED_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "tavutils.h"

namespace tav {

// Size of every path buffer, terminating NUL included.
constexpr std::size_t kPathSize = TAVUTILS_PATH_SIZE;

// The length of the string in a buffer of `size` bytes; `size` when the buffer holds no NUL, that is
// when it holds no string at all.
inline std::size_t BoundedLength(const char *buffer, std::size_t size) {
  const void *nul = std::memchr(buffer, '\0', size);
  return nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - buffer) : size;
}

// Copies `source` and a NUL into `destination` (size bytes) when it fits whole and returns true;
// otherwise writes nothing and returns false. Source and destination may overlap.
inline bool BoundedCopy(char *destination, std::size_t size, std::string_view source) {
  if (source.size() >= size) return false;
  std::memmove(destination, source.data(), source.size());
  destination[source.size()] = '\0';
  return true;
}

// Appends `source` to the string in `destination` (size bytes) when the whole result and its NUL fit and
// returns true; otherwise writes nothing and returns false (also when destination holds no string).
inline bool BoundedAppend(char *destination, std::size_t size, std::string_view source) {
  const std::size_t length = BoundedLength(destination, size);
  if (length >= size || source.size() >= size - length) return false;
  std::memmove(destination + length, source.data(), source.size());
  destination[length + source.size()] = '\0';
  return true;
}

// The same for C strings; a null source is refused like one that does not fit.
inline bool BoundedCopy(char *destination, std::size_t size, const char *source) {
  return source && BoundedCopy(destination, size, std::string_view(source));
}
inline bool BoundedAppend(char *destination, std::size_t size, const char *source) {
  return source && BoundedAppend(destination, size, std::string_view(source));
}

// The same for arrays, sized by their type: BoundedCopy(work, name).
template <std::size_t N, typename Source>
bool BoundedCopy(char (&destination)[N], const Source &source) {
  return BoundedCopy(static_cast<char *>(destination), N, source);
}
template <std::size_t N, typename Source>
bool BoundedAppend(char (&destination)[N], const Source &source) {
  return BoundedAppend(static_cast<char *>(destination), N, source);
}

}  // namespace tav

#endif  // LIB_COMMON_BOUNDED_H
