# The library's sources, for the library's build and the fuzz build.
set(TAVUTILS_LIB_SOURCES
  diag/errorbox.cpp
  diag/errortext.cpp
  diag/logfile.cpp
  diag/platformcheck.cpp
  diag/systemtext.cpp
  diag/timestamp.cpp
  dirtree/dirtree.cpp
  files/blockcopy.cpp
  files/longcopy.cpp
  files/maintenance.cpp
  files/textfile.cpp
  paths/help.cpp
  paths/locations.cpp
  paths/pathstr.cpp
  printer/control.cpp
  printer/default.cpp
  printer/description.cpp
  printer/status.cpp
  profile/profile.cpp)
list(TRANSFORM TAVUTILS_LIB_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
