# The Windows build: the library reaches the real system API (platform/include/platform/windows/win32.h).
target_link_libraries(tavutils_objects PUBLIC winspool user32 shell32)

# GoogleTest has no MinGW build among Debian's packages: it is built here from the sources that the
# googletest package installs.
if(BUILD_TESTING)
  set(TAVUTILS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # It defines the GTest:: targets the suites link.
  add_subdirectory(${TAVUTILS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
