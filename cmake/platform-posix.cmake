# Host libraries the POSIX layer is built on.
find_package(Threads REQUIRED)
target_link_libraries(tavutils PRIVATE Threads::Threads)
# The spooler backend speaks IPP to a CUPS scheduler through libcups (Debian: libcups2-dev).
find_package(Cups REQUIRED)
target_link_libraries(tavutils PRIVATE Cups::Cups)
