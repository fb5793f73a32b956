// The folder part of a search specification: the one way the library learns where the matches of a
// platform file search lie. The search reports each match by its bare name, so a match's path is this
// folder part followed by that name; a pattern that names a folder of its own ("sub\*.tmp",
// "..\other\*.tmp") then leads to that folder, never to the folder the pattern was joined to.
#ifndef LIB_COMMON_SEARCH_SPEC_H
#define LIB_COMMON_SEARCH_SPEC_H

#include <cstddef>
#include <cstring>

namespace tav {

// The length of the folder part of `spec`: up to and including its last separator ('\' or '/', both of
// which the platform's search takes); 0 when it has none.
inline std::size_t SearchFolderLength(const char *spec) {
  const char *back = std::strrchr(spec, '\\');
  const char *slash = std::strrchr(spec, '/');
  const char *last = back > slash ? back : slash;
  return last ? static_cast<std::size_t>(last - spec) + 1 : 0;
}

}  // namespace tav

#endif  // LIB_COMMON_SEARCH_SPEC_H
