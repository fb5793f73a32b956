# The POSIX layer's sources, one folder per service, for the library's build and the fuzz build. The layer's own
# headers are included relative to this folder ("files/host_open.h"), which only the layer and the suites that
# test its internals have on their include path; the library and the tool see the view under platform/include.
set(TAVUTILS_POSIX_SOURCES
  core/last_error.cpp
  text/case_fold.cpp
  text/utf8.cpp
  text/utf16.cpp
  names/parse.cpp
  names/lookup.cpp
  names/prefix.cpp
  names/directories.cpp
  names/wildcard.cpp
  files/io.cpp
  files/host_open.cpp
  files/share_table.cpp
  files/range_lock.cpp
  files/replace.cpp
  files/handles.cpp
  files/copy_delete.cpp
  files/search.cpp
  runtime/crt_io.cpp
  runtime/crt_dirs.cpp
  runtime/streams.cpp
  profile/lines.cpp
  profile/profile.cpp
  profile/user_settings.cpp
  spooler/settings.cpp
  spooler/cups/backend.cpp
  spooler/cups/library.cpp
  spooler/cups/target.cpp
  spooler/cups/deadline.cpp
  spooler/cups/connection_pool.cpp
  spooler/cups/transport.cpp
  spooler/cups/description.cpp
  spooler/cups/status.cpp
  system/shell.cpp
  system/ui.cpp
  system/console.cpp
  system/system.cpp
  system/mutexes.cpp)
# The files that also carry the suites' hooks (system/hooks.h: the clock, the version report, the message
# table, the spooler backend). Each is compiled twice: as shipped, into the shared object, and with the
# hooks (TAVUTILS_TEST_HOOKS), into the suites' archive and the fuzz build only.
set(TAVUTILS_POSIX_HOOKED_SOURCES
  spooler/spooler.cpp
  system/clock.cpp
  system/version.cpp
  system/messages.cpp)
list(TRANSFORM TAVUTILS_POSIX_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM TAVUTILS_POSIX_HOOKED_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
