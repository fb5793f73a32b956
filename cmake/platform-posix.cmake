# Host libraries the POSIX layer is built on.
find_package(Threads REQUIRED)
target_link_libraries(tavutils_layer PUBLIC Threads::Threads)
# The spooler backend speaks IPP to a CUPS scheduler through libcups (Debian: libcups2-dev), which it
# loads when the first printer is asked for: the build needs its headers, a program its library only once
# it prints.
find_package(Cups REQUIRED)
target_include_directories(tavutils_layer PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(tavutils_layer PUBLIC ${CMAKE_DL_LIBS})
# The library has a C interface; the C++ runtime it is written with is linked in and kept private
# (no libstdc++ symbol is exported), so a caller's process does not load and relocate libstdc++ at
# start-up. The sanitizer build keeps the shared runtime,
# whose operator new and delete the sanitizers replace.
if(NOT TAVUTILS_SANITIZE)
  # libgcc is linked in as well: no exception leaves the library, so it needs no unwinder shared with
  # its caller, and a process that prints does not load libgcc_s.
  target_link_options(tavutils PRIVATE -static-libstdc++ -static-libgcc LINKER:--exclude-libs,ALL)
endif()
# SpoolPeek is linked the same way, so that a status query starts with libtavutils and libc alone: the
# C++ runtime, its unwinder and libm are neither loaded nor relocated in every run. The call waits until
# the program's target exists.
if(NOT TAVUTILS_SANITIZE)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
    CALL target_link_options SpoolPeek PRIVATE -static-libstdc++ -static-libgcc)
endif()
