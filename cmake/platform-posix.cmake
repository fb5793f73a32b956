# Host libraries the POSIX layer is built on.
find_package(Threads REQUIRED)
target_link_libraries(tavutils PRIVATE Threads::Threads)
