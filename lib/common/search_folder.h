// The folder part of a search name (a folder and a pattern): the one way the library learns where the
// matches of a platform file search lie. The search reports each match by its bare name, so a match's path is
// this folder part followed by that name; a pattern that names a folder of its own ("sub\*.tmp",
// "..\other\*.tmp") then leads to that folder, never to the folder the pattern was joined to.
#ifndef LIB_COMMON_SEARCH_FOLDER_H
#define LIB_COMMON_SEARCH_FOLDER_H

#include <cstddef>
#include <string_view>

namespace tav {

// The length of the folder part of the search name `search`: up to and including its last separator ('\' or
// '/', both of which the platform's search takes); 0 when it has none.
inline std::size_t SearchFolderLength(const char *search) {
  const std::size_t last = std::string_view(search).find_last_of("\\/");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace tav

#endif  // LIB_COMMON_SEARCH_FOLDER_H
